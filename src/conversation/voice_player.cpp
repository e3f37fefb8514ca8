/*
 * Draws one voice message and mirrors the state of the shared VoiceHub, which does the actual
 * playing. Taps and drags go to the hub, and its changed signal comes back through onHub, which
 * updates the progress and rebuilds the parts only when something else they show has changed.
 * During playback a shared frame clock moves the progress between those signals. A drag puts a
 * temporary scrub position over the real progress for both waveform and time. The nested widgets
 * read their state straight from the owning player when they paint.
 */
#include "conversation/voice_player.h"
#include "core/app_state.h"
#include "core/async.h"
#include "media/message_media.h"
#include "ui/fonts.h"
#include "ui/frames.h"
#include "ui/haptics.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int kColumnX = 54;
constexpr int kRowY = 33;
constexpr int kRowHeight = 17;
} // namespace

QString _fmtDur(qint64 ms) {
    // Rounding to whole seconds before the split avoids a result like "0:60": 59600 ms becomes 60
    // s and then "1:00". Likewise 61500 ms gives 62 s and "1:02", and a negative time counts as
    // zero.
    const qint64 seconds = std::llround(double(std::max<qint64>(0, ms)) / 1000.0);
    return QString::number(seconds / 60) + QLatin1Char(':') +
           QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------- the waveform

WavePainter::WavePainter(QList<double> bars, QWidget* parent)
    : QWidget(parent)
    , m_bars(media::displayBars(bars)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WavePainter::setFraction(double fraction) {
    if (fraction == m_fraction) return;
    m_fraction = fraction;
    update();
}

void WavePainter::setColours(const QColor& active, const QColor& inactive) {
    if (active == m_active && inactive == m_inactive) return;
    m_active = active;
    m_inactive = inactive;
    update();
}

QRectF WavePainter::barRect(int i) const {
    const qsizetype n = m_bars.size();
    // The gaps between the bars are taken off first and the rest is shared equally, so the last
    // bar ends at the right edge. It divides by the number of bars; paintEvent leaves early when
    // there are none.
    const double w = (width() - double(n - 1) * kGap) / double(n);
    // The minimum height keeps a silent stretch visible as a row of small marks.
    const double h = std::max(kMinBarHeight, m_bars.at(i) * height());
    return QRectF(i * (w + kGap), (height() - h) / 2, w, h);
}

void WavePainter::paintEvent(QPaintEvent*) {
    if (m_bars.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // At a width of 172 and a fraction of 0.5 the edge is at 86: bars ending by 86 are drawn as
    // played, those starting from 86 on as unplayed, and one across it gets both colours.
    const double edge = width() * m_fraction;
    for (int i = 0; i < m_bars.size(); ++i) {
        const QRectF bar = barRect(i);
        const double radius = bar.width() / 2;
        if (bar.right() <= edge) {
            p.setBrush(m_active);
            p.drawRoundedRect(bar, radius, radius);
            continue;
        }
        p.setBrush(m_inactive);
        p.drawRoundedRect(bar, radius, radius);
        if (bar.left() < edge) {
            // The bar the played edge runs through: its played strip on top.
            p.save();
            // Clipping the full bar, rather than drawing a narrower one, keeps its rounded ends in
            // the same shape under both colours.
            p.setClipRect(QRectF(bar.left(), 0, edge - bar.left(), height()));
            p.setBrush(m_active);
            p.drawRoundedRect(bar, radius, radius);
            p.restore();
        }
    }
}

// ---------------------------------------------------------------- parts

class VoicePlayer::Button : public Pressable {
public:
    explicit Button(VoicePlayer* owner)
        : Pressable(owner)
        , m_owner(owner)
        , m_switch(new QVariantAnimation(this))
        , m_spin(new QVariantAnimation(this)) {
        setPressScale(0.88);
        setFixedSize(44, 44);
        m_switch->setDuration(180);
        m_switch->setStartValue(0.0);
        m_switch->setEndValue(1.0);
        connect(m_switch, &QVariantAnimation::valueChanged, this, [this] { update(); });
        m_spin->setDuration(900);
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

    // Called on every rebuild, so the icon animation starts only when pause and play really swap.
    // With motion off the new icon appears at once.
    void showIcon(bool pause, bool spinner) {
        if (pause != m_pause) {
            m_pause = pause;
            if (motionEnabled()) m_switch->start();
        }
        m_spinner = spinner;
        if (spinner && motionEnabled()) {
            if (m_spin->state() != QAbstractAnimation::Running) m_spin->start();
        } else {
            // With motion off this also applies while loading: the arc is still painted, but
            // stands still.
            m_spin->stop();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_owner->m_mine ? withAlpha(Qt::white, 0.22) : accentColor());
        p.drawEllipse(QRectF(rect()));
        if (m_spinner) {
            const double turn = m_spin->currentValue().toDouble();
            p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negative
            // start turns the three-quarter arc clockwise. The inset of 1.1 is half the pen width
            // and keeps the stroke inside the 40 × 40 square.
            p.drawArc(QRectF(2, 2, 40, 40).adjusted(1.1, 1.1, -1.1, -1.1), int(-turn * 16), 270 * 16);
        }
        // Outside the animation t is 1, which means full opacity and size. As it runs, the icon
        // grows from 24 × 0.6 = 14.4 to 24 while it fades in.
        const double t =
            m_switch->state() == QAbstractAnimation::Running ? m_switch->currentValue().toDouble() : 1;
        // Set after the circle and the arc are drawn, so only the icon fades.
        p.setOpacity(t);
        const double size = 24 * (0.6 + 0.4 * t);
        paintGlyph(p, QRectF(rect()), fill(m_pause ? icons::pause : icons::play), Qt::white, size);
    }

private:
    VoicePlayer* m_owner;
    QVariantAnimation* m_switch;
    QVariantAnimation* m_spin;
    bool m_pause = false;
    bool m_spinner = false;
};

// The time and the unplayed dot; repainted on its own as the progress moves.
class VoicePlayer::TimeView : public QWidget {
public:
    explicit TimeView(VoicePlayer* owner)
        : QWidget(owner)
        , m_owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QFont font = uiFont(11.5, 700);
        const QString text = m_owner->timeText();
        p.setFont(font);
        p.setPen(m_owner->m_mine ? withAlpha(Qt::white, 0.7) : subtleText());
        p.drawText(QRectF(rect()), Qt::AlignLeft | Qt::AlignVCenter, text);
        if (!m_owner->m_showDot) return;
        // The dot follows the measured text, so it moves along when the time becomes wider.
        const double x = textWidth(text, font) + 5;
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor());
        p.drawEllipse(QRectF(x, height() / 2.0 - 3, 6, 6));
    }

private:
    VoicePlayer* m_owner;
};

class VoicePlayer::Chip : public Pressable {
public:
    explicit Chip(VoicePlayer* owner)
        : Pressable(owner)
        , m_owner(owner) {}

    QSize sizeHint() const override {
        // Rounded up so that the label is not clipped, with 6 of padding on each side. rebuild
        // uses this size to place the chip.
        return {int(std::ceil(textWidth(m_owner->speedText(), uiFont(11, 800)))) + 12, kRowHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor active = m_owner->activeColour();
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(active, 0.18));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
        p.setFont(uiFont(11, 800));
        p.setPen(active);
        p.drawText(QRectF(rect()), Qt::AlignCenter, m_owner->speedText());
    }

private:
    VoicePlayer* m_owner;
};

// The whole 172 × 30 area reacts, also between the bars: a tap seeks, a drag scrubs and seeks at its end.
class VoicePlayer::WaveArea : public QWidget {
public:
    explicit WaveArea(VoicePlayer* owner)
        : QWidget(owner)
        , m_owner(owner) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        m_pressX = event->position().x();
        m_dragging = false;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton)) return;
        const double x = event->position().x();
        // Movement under 4 pixels still counts as a tap. Once a drag has begun the test no longer
        // applies, so the pointer can return to its starting point without ending the drag.
        if (!m_dragging && std::abs(x - m_pressX) < 4) return;
        m_dragging = true;
        m_owner->setScrub(fractionAt(x));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        if (m_dragging) {
            m_dragging = false;
            const std::optional<double> scrub = m_owner->m_scrub;
            // Cleared before seeking, because setProgress prefers a scrub position and would
            // otherwise hold the waveform at it while playback moves on.
            m_owner->setScrub(std::nullopt);
            if (scrub) m_owner->seekTo(*scrub);
            return;
        }
        m_owner->seekTo(fractionAt(event->position().x()));
    }

private:
    // Clamped because a drag keeps reporting positions outside the area: 43 gives 0.25, -20 gives
    // 0 and 200 gives 1.
    double fractionAt(double x) const { return std::clamp(x / double(kWaveWidth), 0.0, 1.0); }

    VoicePlayer* m_owner;
    double m_pressX = 0;
    bool m_dragging = false;
};

// ---------------------------------------------------------------- the player

VoicePlayer::VoicePlayer(VoiceItem item, QList<double> bars, bool mine, QWidget* parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_bars(std::move(bars))
    , m_mine(mine) {
    buildView();
    // The direct call after connecting picks up a message that is already playing when this player
    // is created. The parts must exist by then, since onHub writes to them.
    connect(&VoiceHub::instance(), &VoiceHub::changed, this, &VoicePlayer::onHub);
    onHub();
}

VoicePlayer::~VoicePlayer() {
    // Gives back the attachment to the shared clock if the player is destroyed during playback;
    // the signal connection would go by itself, the attachment would not.
    setTicking(false);
}

void VoicePlayer::buildView() {
    setFixedSize(sizeHint());
    m_button = new Button(this);
    m_button->move(0, (height() - 44) / 2);
    m_button->setTapAction([this] { tapButton(); });
    m_wave = new WavePainter(m_bars, this);
    m_wave->setGeometry(kColumnX, 0, kWaveWidth, kWaveHeight);
    // Created after the waveform and with the same geometry, so it lies on top and receives the
    // mouse.
    auto* area = new WaveArea(this);
    area->setGeometry(m_wave->geometry());
    m_time = new TimeView(this);
    m_time->setGeometry(kColumnX, kRowY, 90, kRowHeight);
    m_chip = new Chip(this);
    m_chip->setTapAction([this] { tapChip(); });
    m_chip->hide();
}

QColor VoicePlayer::activeColour() const {
    return m_mine ? QColor(Qt::white) : accentColor();
}

void VoicePlayer::onHub() {
    const std::optional<VoiceNow>& now = VoiceHub::instance().now();
    // The later uses of now in this method rely on m_current, which is true only when now holds a
    // value.
    m_current = now && now->item.id == m_item.id;
    const AppState& app = AppState::instance();
    // When animations are off or energy saving is on, the clock is left alone and the progress
    // moves only when the hub reports a change.
    setTicking(m_current && now->playing && !now->loading && app.animations() && !app.energySaving());
    // Done before the signature test, because the position is not part of the signature and would
    // be lost on the early return.
    setProgress(m_current ? now->fraction() : 0);
    const bool played = app.isVoicePlayed(m_item.id);
    // The signature lists what rebuild depends on. A playing, unheard message of 12 s at speed 1.5
    // gives "1|0|12000|1.5|0". One that is not current needs just its played mark, since its chip
    // is hidden and its time comes from the item.
    QString signature;
    if (!m_current) {
        signature = QStringLiteral("off|") + (played ? u"1" : u"0");
    } else {
        signature =
            QStringList{now->playing ? "1" : "0", now->loading ? "1" : "0", QString::number(now->durMs),
                        QString::number(app.voiceSpeed()), played ? "1" : "0"}
                .join(QLatin1Char('|'));
    }
    if (signature == m_signature) return;
    m_signature = signature;
    rebuild();
}

void VoicePlayer::rebuild() {
    ++m_rebuilds;
    const std::optional<VoiceNow>& now = VoiceHub::instance().now();
    m_showPause = m_current && now->playing;
    m_showSpinner = m_current && now->loading;
    // The dot marks incoming messages not yet played; one's own never carry it.
    m_showDot = !m_mine && !AppState::instance().isVoicePlayed(m_item.id);
    m_button->showIcon(m_showPause, m_showSpinner);
    m_wave->setColours(activeColour(), m_mine ? withAlpha(Qt::white, 0.35) : withAlpha(accentColor(), 0.28));
    m_chip->setVisible(m_current);
    if (m_current) {
        // Measured anew each time, because the width depends on the speed label and the chip is
        // aligned to the right edge.
        const QSize chip = m_chip->sizeHint();
        m_chip->setGeometry(width() - chip.width(), kRowY, chip.width(), chip.height());
        m_chip->update();
    }
    m_time->update();
}

void VoicePlayer::setProgress(double progress) {
    // During a drag the waveform stays at the finger while m_progress goes on recording the real
    // position, to which setScrub returns when the scrub is cleared.
    m_wave->setFraction(m_scrub.value_or(progress));
    if (progress == m_progress) return;
    m_progress = progress;
    m_time->update();
}

void VoicePlayer::setScrub(std::optional<double> scrub) {
    m_scrub = scrub;
    m_wave->setFraction(m_scrub.value_or(m_progress));
    m_time->update();
}

void VoicePlayer::setTicking(bool on) {
    // Lets callers repeat the same value freely and keeps attach and detach in pairs, with a
    // single connection at a time.
    if (on == m_ticking) return;
    m_ticking = on;
    FrameClock& clock = FrameClock::instance();
    if (on) {
        clock.attach();
        connect(&clock, &FrameClock::ticked, this, &VoicePlayer::onFrame);
    } else {
        disconnect(&clock, &FrameClock::ticked, this, &VoicePlayer::onFrame);
        clock.detach();
    }
}

void VoicePlayer::onFrame() {
    const std::optional<VoiceNow>& now = VoiceHub::instance().now();
    // The hub may have moved on to another message, whose position must not be shown here.
    if (!now || now->item.id != m_item.id) return;
    // Skipped frames leave m_progress as it was, so small steps add up until they are visible.
    // With a width of 172 a step of 0.002 is 0.34 pixel and waits, while 0.003 is 0.52 and is
    // drawn. The values 0 and 1 always pass, so both ends are shown exactly.
    const double f = now->fraction();
    // Under half a pixel of waveform the picture would not change.
    if (std::abs(f - m_progress) * kWaveWidth >= 0.5 || f == 0 || f >= 1) setProgress(f);
}

QString VoicePlayer::timeText() const {
    const std::optional<VoiceNow>& now = VoiceHub::instance().now();
    const bool current = now && now->item.id == m_item.id;
    // The hub's duration is preferred once it is known; until then the length stored with the
    // message is used.
    const qint64 d = current && now->durMs >= 1 ? now->durMs : m_item.ms;
    // Shows the position while playing or paused midway, and the full length otherwise. At 0.25 of
    // 12000 ms that is 3000 ms, or "0:03"; paused at the very start it is "0:12".
    if (current && (now->playing || m_progress > 0))
        return _fmtDur(std::llround(m_scrub.value_or(m_progress) * double(d)));
    return d < 1 ? QStringLiteral("0:00") : _fmtDur(d);
}

QWidget* VoicePlayer::button() const {
    return m_button;
}

QWidget* VoicePlayer::speedChip() const {
    return m_chip;
}

QWidget* VoicePlayer::timeView() const {
    return m_time;
}

bool VoicePlayer::showsSpeedChip() const {
    // Asks whether the chip itself is hidden, since isVisible would also be false whenever a
    // parent is not on screen.
    return !m_chip->isHidden();
}

QString VoicePlayer::speedText() const {
    return VoiceHub::_speedLabel(AppState::instance().voiceSpeed());
}

void VoicePlayer::seekTo(double fraction) {
    VoiceHub& hub = VoiceHub::instance();
    // The current message only jumps to the new place; any other starts playing from it.
    if (hub.isCurrent(m_item.id)) {
        hub.seekFrac(fraction);
        return;
    }
    // The lambda gets a copy of the item instead of this, so starting playback does not depend on
    // the player staying alive.
    const VoiceItem item = m_item;
    fireAndForget([item, fraction] { return VoiceHub::instance().play(item, fraction); });
}

void VoicePlayer::tapButton() {
    Haptics::selection();
    VoiceHub::instance().toggle(m_item);
}

void VoicePlayer::tapChip() {
    VoiceHub::instance().setSpeed(VoiceHub::nextSpeed(AppState::instance().voiceSpeed()));
    // An empty signature matches none that onHub builds, so the rebuild is certain and the chip
    // takes the width of its new label at once.
    m_signature.clear();
    onHub();
}
