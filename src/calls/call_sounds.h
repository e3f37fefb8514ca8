// The call's sounds: the incoming ring and the call tones, each on a player of the packaged sound files
// with a serial queue of its own, so a stuck player never holds the next sound for long.
#pragma once

#include "calls/call_timings.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// One audio player of the sound files under "sounds/".
class SoundPlayer {
public:
    virtual ~SoundPlayer() = default;
    virtual QCoro::Task<> play(QString file, bool loop, double volume) = 0;
    virtual QCoro::Task<> stop() = 0;
};
using SoundPlayerFactory = std::function<std::unique_ptr<SoundPlayer>(const QString& playerId)>;

// Qt Multimedia player of the packaged sounds; made only when a sound is first asked for.
std::unique_ptr<SoundPlayer> makeMediaSoundPlayer(const QString& playerId);

// Steps that run one after another; a step counts as done at the latest after the limit, so a stuck
// player never holds the queue for longer.
class SerialQueue : public QObject {
    Q_OBJECT
public:
    SerialQueue(int stepLimitMs, QObject* parent = nullptr);
    void add(std::function<QCoro::Task<>()> action);
    // No step queued or running (as the queue sees it).
    bool idle() const;

private:
    struct Step;
    void _run(std::shared_ptr<Step> step);
    static void _finish(const std::shared_ptr<Step>& step);

    int m_limitMs;
    std::shared_ptr<Step> m_last;
};

// The incoming ring and the call tones; QUORVANE_NO_SOUNDS silences both.
class CallSounds : public QObject {
    Q_OBJECT
public:
    CallSounds(SoundPlayerFactory makePlayer, const CallTimings& timings, QObject* parent = nullptr);

    void ring(bool on, bool sound = true, bool vibrate = true);
    // "ringback" (looped), "busy", "connect", "end"; any other name stops the tone.
    void tone(const QString& name);
    // The tone for how a call ended: busy for a refusal, none when this side turned it down or another
    // device took it, the end tone otherwise.
    void endTone(const QString& reason);

    bool playersMade() const { return m_ring || m_tone; }
    bool queuesIdle() const { return m_ringQ->idle() && m_toneQ->idle(); }

    static constexpr double kVolume = 0.9;

private:
    SoundPlayer* _player(std::unique_ptr<SoundPlayer>& slot, const QString& playerId);
    void _play(SerialQueue* queue, SoundPlayer* player, const QString& file, bool loop);
    void _stop(SerialQueue* queue, SoundPlayer* player);

    SoundPlayerFactory m_make;
    std::unique_ptr<SoundPlayer> m_ring;
    std::unique_ptr<SoundPlayer> m_tone;
    SerialQueue* m_ringQ;
    SerialQueue* m_toneQ;
};
