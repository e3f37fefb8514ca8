// A conversation's voice and round note recording without its widgets: the recording state the composer's
// button, bars, blob and the round recorder read, the gestures that drive it (hold, slide up to lock, slide
// left to cancel, release), the start, pause and finish of the recorder or camera, and the send of the
// finished note.
#pragma once

#include "media/camera_recorder.h"
#include "media/recorder_seam.h"
#include "media/voice_recorder.h"
#include "ui/icons.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <functional>
#include <memory>

class QTimer;

// Recorded time that stands still while paused, read from an exchangeable millisecond clock.
class RecordWatch {
public:
    explicit RecordWatch(std::function<qint64()> clockMs)
        : m_clock(std::move(clockMs)) {}
    void start();
    void stop();
    void reset();
    qint64 elapsedMs() const;
    bool running() const { return m_startedAt >= 0; }
    void setClock(std::function<qint64()> clockMs) { m_clock = std::move(clockMs); }

private:
    std::function<qint64()> m_clock;
    qint64 m_startedAt = -1;
    qint64 m_banked = 0;
};

class RecordingController : public QObject, public RecorderSeam {
    Q_OBJECT
public:
    static constexpr int kClockTickMs = 100;
    static constexpr qint64 kMinVoiceMs = 700;
    static constexpr qint64 kMaxVoiceMs = 600'000;
    static constexpr double kLockDy = -100;
    static constexpr double kLockMaxLeft = -60;
    static constexpr double kCancelDx = -150;
    static constexpr double kArmDx = -80;
    static constexpr uint kMicIcon = icons::microphone;
    static constexpr qint64 kMinRoundMs = 900;
    static constexpr qint64 kMaxRoundMs = 60'000;
    static constexpr double kZoomCap = 8;
    static constexpr uint kRoundIcon = icons::videoCamera;

    // What the recording needs from its conversation; the conversation fills it in.
    struct Backends {
        std::function<QCoro::Task<>(QString path, QString kind, QString text)> sendMedia;
        std::function<void(const QString& state)> typing;
        std::function<void(const QString& text, bool error, uint icon)> toast;
        // Voice playback stops when a recording starts.
        std::function<void()> stopPlayback;
        std::function<QCoro::Task<QString>()> tempDir;
        // A monotonic clock in milliseconds for the recorded time.
        std::function<qint64()> clockMs;
        // Round notes: whether a call is under way (which forbids them; unset: never) and the round
        // notes' sound that stops.
        std::function<bool()> callBusy;
        std::function<void()> stopRoundSound;
    };

    // Missing back-ends get the product's own; the GStreamer recorder is made on the first recording.
    explicit RecordingController(Backends backends, QObject* parent = nullptr);
    ~RecordingController() override;

    // Tests: another recorder (taken over) and another millisecond clock, set before a recording.
    void useRecorder(std::unique_ptr<AudioRecorder> recorder, std::function<qint64()> clockMs = {});
    // Tests: other cameras (taken over), set before a recording.
    void useCameras(std::unique_ptr<CameraSystem> cameras);

    // ---- the gestures (the composer's button and the bars call these) ----
    void prepare() override;
    void startRecording() override;
    void voiceDrag(QPointF offset) override;
    void voiceRelease() override;
    void toggleRecordMode() override;
    void finishRecording(bool cancel) override;
    // The conversation closes: the recorder is dropped, nothing is sent.
    void stop() override;

    QCoro::Task<> _startVoice();
    QCoro::Task<> _finishVoice(bool cancel);
    QCoro::Task<> _togglePause();

    // ---- round notes ----
    QCoro::Task<> _startRound();
    QCoro::Task<> _finishRound(bool cancel);
    QCoro::Task<> _toggleRoundPause();
    CameraInfo _pickCam(bool front) const;
    void _setZoom(double level);
    void _zoomStep();
    void _toggleTorch();
    QCoro::Task<> _flipRoundCam();
    void pinchStart() { m_pinchBaseZoom = m_state.zoom; }
    void pinchUpdate(double scale) { _setZoom(m_pinchBaseZoom * scale); }
    // Every release of a camera goes through here; a new start waits until none is pending.
    QCoro::Task<> cameraRelease(QPointer<CameraController> camera);
    bool cameraReleasing() const { return m_releasing > 0 || !m_owedReleases.isEmpty(); }
    CameraController* roundCamera() const { return m_roundCamera; }
    const QList<CameraInfo>& cameras() const { return m_cameras; }

    // ---- what the views read ----
    const QList<double>& samples() const { return m_samples; }
    int sampleCount() const { return int(m_samples.size()); }
    bool finishing() const { return m_finishing; }
    AudioRecorder* audioRecorder();

    // An amplitude event's level (dBFS) as a 0..1 sample.
    static double sampleOf(double dbfs);
    // The recording clock: "0:07,4".
    static QString clockText(qint64 ms);

    // The 100 ms tick; public so tests with a hand-moved clock can run it at once.
    void _clockTick();

Q_SIGNALS:
    // recording, held, starting, locked, paused, armed changed
    void changed();
    void levelChanged();
    void elapsedChanged();
    void dragChanged();
    void samplesChanged();
    // The round camera's preview has a new picture.
    void previewChanged();
    // No camera release is pending any more.
    void cameraReleased();

private:
    void onAmplitude(double dbfs);
    void setDrag(QPointF drag);
    void stopTicking();
    void toast(const QString& text, bool error, uint icon = 0);
    CameraSystem* cameraSystem();
    void startClock();
    void readZoomRange(CameraController* camera, bool atStart);
    bool roundStale(int attempt, CameraController* camera) const;
    void settleRelease(int attempt);
    void holdRelease() { ++m_releasing; }
    void dropRelease();

    std::unique_ptr<CameraSystem> m_cameraSystem;
    QPointer<CameraController> m_roundCamera;
    QList<CameraInfo> m_cameras;
    double m_pinchBaseZoom = 1;
    int m_roundAttempt = 0;
    int m_releasing = 0;
    // Abandoned starts whose camera is still opening: they release it, and a new start waits for them.
    QSet<int> m_owedReleases;
    QSet<int> m_startsInFlight;

    std::unique_ptr<AudioRecorder> m_recorder;
    Backends m_backends;
    RecordWatch m_watch;
    QTimer* m_clockTimer = nullptr;
    QMetaObject::Connection m_amplitudeSub;
    QList<double> m_samples;
    bool m_finishing = false;
    // The files recordings are writing and have not handed on: closing deletes them.
    QSet<QString> m_partialFiles;
};
