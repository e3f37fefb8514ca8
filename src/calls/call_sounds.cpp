#include "calls/call_sounds.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/platform.h"

#include <QAudioOutput>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

namespace {

class MediaSoundPlayer : public SoundPlayer {
public:
    MediaSoundPlayer() {
        // QMediaPlayer plays nothing without an output, even headless.
        m_player.setAudioOutput(&m_output);
    }
    QCoro::Task<> play(QString file, bool loop, double volume) override {
        // A new sound replaces whatever this player was playing.
        m_player.stop();
        m_player.setLoops(loop ? QMediaPlayer::Infinite : 1);
        m_output.setVolume(float(volume));
        m_player.setSource(QUrl(QStringLiteral("qrc:/assets/sounds/") + file));
        m_player.play();
        co_return;
    }
    QCoro::Task<> stop() override {
        m_player.stop();
        co_return;
    }

private:
    QMediaPlayer m_player;
    QAudioOutput m_output;
};

} // namespace

std::unique_ptr<SoundPlayer> makeMediaSoundPlayer(const QString&) {
    return std::make_unique<MediaSoundPlayer>();
}

// ---- serial queues ----

struct SerialQueue::Step {
    bool done = false;
    std::function<QCoro::Task<>()> action;
    std::function<void()> next; // the following step, started when this one is done
};

SerialQueue::SerialQueue(int stepLimitMs, QObject* parent)
    : QObject(parent)
    , m_limitMs(stepLimitMs) {}

bool SerialQueue::idle() const {
    return !m_last || m_last->done;
}

void SerialQueue::_finish(const std::shared_ptr<Step>& step) {
    if (step->done) return;
    step->done = true;
    if (auto next = std::move(step->next)) next();
}

void SerialQueue::add(std::function<QCoro::Task<>()> action) {
    auto step = std::make_shared<Step>();
    step->action = std::move(action);
    // The cut-off runs from the moment the step is queued, whatever waits before it.
    auto* cutOff = new QTimer(this);
    cutOff->setObjectName(QStringLiteral("stepLimit")); // tests run it out by hand
    cutOff->setSingleShot(true);
    connect(cutOff, &QTimer::timeout, this, [step, cutOff] {
        _finish(step);
        cutOff->deleteLater();
    });
    cutOff->start(m_limitMs);
    const std::shared_ptr<Step> previous = m_last;
    m_last = step;
    if (!previous || previous->done) {
        _run(step);
        return;
    }
    QPointer<SerialQueue> self(this);
    previous->next = [self, step] {
        if (self) self->_run(step);
    };
}

void SerialQueue::_run(std::shared_ptr<Step> step) {
    // A step cut off before its turn still runs its action; only nothing waits for it any more.
    auto run = [](std::shared_ptr<Step> s) -> QCoro::Task<> {
        // Awaiting the step never fails: a fault in it is logged there, and the queue moves on.
        co_await fireAndForget(s->action, lcCalls);
        _finish(s);
    };
    auto running = run(std::move(step));
    Q_UNUSED(running);
}

// ---- ring and tones ----

CallSounds::CallSounds(SoundPlayerFactory makePlayer, const CallTimings& timings, QObject* parent)
    : QObject(parent)
    , m_make(std::move(makePlayer))
    , m_ringQ(new SerialQueue(timings.ms(CallTimings::kQueueStepLimitMs), this))
    , m_toneQ(new SerialQueue(timings.ms(CallTimings::kQueueStepLimitMs), this)) {}

SoundPlayer* CallSounds::_player(std::unique_ptr<SoundPlayer>& slot, const QString& playerId) {
    if (!slot && m_make) slot = m_make(playerId);
    return slot.get();
}

void CallSounds::_play(SerialQueue* queue, SoundPlayer* player, const QString& file, bool loop) {
    if (!player) return;
    QPointer<CallSounds> self(this);
    queue->add([self, player, file, loop]() -> QCoro::Task<> {
        if (!self) co_return;
        co_await player->play(file, loop, kVolume);
    });
}

void CallSounds::_stop(SerialQueue* queue, SoundPlayer* player) {
    if (!player) return;
    QPointer<CallSounds> self(this);
    queue->add([self, player]() -> QCoro::Task<> {
        if (!self) co_return;
        co_await player->stop();
    });
}

void CallSounds::ring(bool on, bool sound, bool vibrate) {
    Q_UNUSED(vibrate); // no vibration motor on a desktop
    if (diagFlag(QStringLiteral("NO_SOUNDS"))) return;
    SoundPlayer* player = _player(m_ring, QStringLiteral("quorvane_ring"));
    if (on && sound)
        _play(m_ringQ, player, QStringLiteral("ring.wav"), true);
    else
        _stop(m_ringQ, player);
}

void CallSounds::tone(const QString& name) {
    if (diagFlag(QStringLiteral("NO_SOUNDS"))) return;
    SoundPlayer* player = _player(m_tone, QStringLiteral("quorvane_tone"));
    if (name == QLatin1String("ringback"))
        _play(m_toneQ, player, QStringLiteral("ringback.wav"), true);
    else if (name == QLatin1String("busy") || name == QLatin1String("connect") ||
             name == QLatin1String("end"))
        _play(m_toneQ, player, name + QStringLiteral(".wav"), false);
    else
        _stop(m_toneQ, player);
}

void CallSounds::endTone(const QString& reason) {
    if (reason == QLatin1String("busy") || reason == QLatin1String("declined"))
        tone(QStringLiteral("busy"));
    else if (reason == QLatin1String("taken") || reason == QLatin1String("declined_me"))
        tone(QStringLiteral("none"));
    else
        tone(QStringLiteral("end"));
}
