// The voice notes' player: GStreamer's playbin with scaletempo as its audio filter, so 1.5× and 2× shorten
// the sound and keep its pitch (a plain rate change plays it higher). Audio only: no video sink is ever
// looked for. Bus messages arrive on GStreamer's threads and are handed to the UI thread at once, tagged
// with the run (source, stop) they belong to.
#pragma once

#include "media/audio_player.h"

#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

typedef struct _GstElement GstElement;

class GstAudioPlayer : public AudioPlayer {
    Q_OBJECT
public:
    // Makes the element the sound goes to; none: the desktop's default output.
    using SinkMaker = std::function<GstElement*()>;

    explicit GstAudioPlayer(QObject* parent = nullptr, SinkMaker sink = {});
    ~GstAudioPlayer() override;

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
    qint64 duration() const override { return m_duration; }

    // How long play() waits for the source to be ready.
    static constexpr int kStartLimitMs = 20'000;
    // How often the position is reported while playing.
    static constexpr int kPositionIntervalMs = 100;

    // Shared with GStreamer's threads; outlives this object until the pipeline lets go of it.
    struct Relay;
    enum class Message { Ready, End, Error, Duration };

Q_SIGNALS:
    // The source became ready to play, ended or failed: a start waits for one of these.
    void settled();

private:
    void makePipeline();
    void onMessage(int run, Message kind, const QString& text);
    void onEnd();
    void onFailure(const QString& text);
    // Back to READY: the run ends, nothing of it is delivered after.
    void rewind();
    int currentRun() const;
    void seekTo(qint64 ms);
    void readDuration();
    void reportPosition();
    void setState(State state);

    SinkMaker m_sinkMaker;
    GstElement* m_playbin = nullptr;
    std::shared_ptr<Relay> m_relay;
    QTimer m_ticker;
    QUrl m_source;
    State m_state = State::Stopped;
    // The current run reached PAUSED once: seeks and rate changes go to the pipeline.
    bool m_ready = false;
    QString m_error;
    std::optional<qint64> m_pendingSeek;
    double m_rate = 1;
    double m_appliedRate = 1;
    double m_volume = 1;
    bool m_looping = false;
    qint64 m_duration = 0;
    qint64 m_lastPosition = 0;
};
