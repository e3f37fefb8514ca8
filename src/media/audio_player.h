// One sound at a time from a file or an address: the facade the voice hub and the stories play through.
// QtAudioPlayer wraps QMediaPlayer with its QAudioOutput; voice notes play through GstAudioPlayer
// (gst_audio_player.h), whose speeds keep the pitch; tests put a FakeAudioPlayer in their place.
#pragma once

#include "core/errors.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QAudioOutput;
class QMediaPlayer;

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    enum class State { Stopped, Playing, Paused };

    using QObject::QObject;

    virtual void setSource(const QUrl& source) = 0;
    // Completes once playback runs; raises PlaybackError when the source cannot be played.
    virtual QCoro::Task<> play() = 0;
    virtual void pause() = 0;
    // Continues a paused source.
    virtual void resume() = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual void seek(qint64 ms) = 0;
    // 1 is normal speed.
    virtual void setRate(double rate) = 0;
    virtual void setVolume(double volume) = 0;
    // Starts again from the beginning at the end instead of reporting it.
    virtual void setLooping(bool looping) = 0;

    virtual State state() const = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;

Q_SIGNALS:
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void stateChanged(AudioPlayer::State state);
    // Played to the end (never while looping).
    void ended();
    void failed(const QString& reason);
};

// A failure to load or start a source.
struct PlaybackError : QuorvaneError {
    explicit PlaybackError(QString message)
        : message(std::move(message)) {}
    const char* what() const noexcept override { return "PlaybackError"; }
    QString message;
};

class QtAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    explicit QtAudioPlayer(QObject* parent = nullptr);
    ~QtAudioPlayer() override;

    void setSource(const QUrl& source) override;
    QCoro::Task<> play() override;
    void pause() override;
    void resume() override;
    QCoro::Task<> stop() override;
    void seek(qint64 ms) override;
    void setRate(double rate) override;
    void setVolume(double volume) override;
    void setLooping(bool looping) override;

    State state() const override { return m_state; }
    qint64 position() const override;
    qint64 duration() const override;

    // How long play() waits for the source to start.
    static constexpr int kStartLimitMs = 20'000;

Q_SIGNALS:
    // Anything that may settle a start: status, state or position moved.
    void startProgressed();

private:
    void onMediaStatus();
    void onState();

    QMediaPlayer* m_player;
    QAudioOutput* m_output;
    State m_state = State::Stopped;
    bool m_looping = false;
    double m_rate = 1;
};

// A player that does what it is told at once and records it; tests drive its reports by hand.
class FakeAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    using AudioPlayer::AudioPlayer;

    void setSource(const QUrl& source) override { sources.append(source); }
    QCoro::Task<> play() override;
    void pause() override;
    void resume() override;
    QCoro::Task<> stop() override;
    void seek(qint64 ms) override;
    void setRate(double value) override { rates.append(value); }
    void setVolume(double value) override { volume = value; }
    void setLooping(bool value) override { looping = value; }

    State state() const override { return m_state; }
    qint64 position() const override { return m_position; }
    qint64 duration() const override { return m_duration; }

    // Reports as the real player would.
    void reportPosition(qint64 ms);
    void reportDuration(qint64 ms);
    void reportEnd();

    QList<QUrl> sources;
    QList<double> rates;
    QList<qint64> seeks;
    int plays = 0;
    int pauses = 0;
    int resumes = 0;
    int stops = 0;
    double volume = 1;
    bool looping = false;
    bool failNextPlay = false;

private:
    void setState(State state);
    State m_state = State::Stopped;
    qint64 m_position = 0;
    qint64 m_duration = 0;
};
