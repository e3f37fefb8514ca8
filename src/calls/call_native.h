// The call engine's surroundings on the desktop: the host hooks (service, picture-in-picture,
// keep-screen-on; nothing on this desktop), the incoming-call notification, and the ring and tone
// players with their two serial queues.
#pragma once

#include "calls/call_timings.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

// What the engine tells the host process. The product's host does nothing.
class CallHost {
public:
    struct Service {
        QString title;
        QString text;
        qint64 sinceMs = 0;
        bool camera = false;
        bool screen = false;
    };
    virtual ~CallHost() = default;
    virtual void service(bool on, const Service& details) {}
    virtual void allowPip(bool on) {}
    virtual void keepScreenOn(bool on) {}
};

// The incoming-call notification and the window.
class CallNotifier {
public:
    virtual ~CallNotifier() = default;
    virtual void showIncoming(const QString& callId, const QString& name, bool video) = 0;
    virtual void cancel() = 0;
    virtual void bringToFront() = 0;
};

// The desktop notification service and the main window.
class DesktopCallNotifier : public CallNotifier {
public:
    void showIncoming(const QString& callId, const QString& name, bool video) override;
    void cancel() override;
    void bringToFront() override;
};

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
