/*
 * Runs the recording of voice notes and round video notes, from the press to a file handed to
 * sendMedia. A press enters one of two start coroutines, which open the device, start the clock
 * and fill m_state. Drag, release or the length limit then leads to the matching finish coroutine,
 * which stops the device and sends or deletes the file. Control returns to the event loop while a
 * coroutine waits, so shared state is checked again afterwards: m_finishing guards the voice stop,
 * m_roundAttempt and the pending releases keep camera sessions in order. stop() is the synchronous
 * way out and resets the state.
 */
#include "media/recording_controller.h"

#include "core/app_state.h"
#include "core/async.h"
#include "core/io/local_files_io.h"
#include "core/signal_wait.h"
#include "media/message_media.h"
#include "media/voice_hub.h"
#include "ui/haptics.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <cmath>

// ---------------------------------------------------------------- the stopwatch

void RecordWatch::start() {
    // A negative m_startedAt means the watch is stopped. Starting a running watch keeps its first
    // start point, so no time is lost.
    if (m_startedAt < 0) m_startedAt = m_clock();
}

void RecordWatch::stop() {
    // Without this test a second stop would subtract the -1 marker and bank the whole clock
    // reading.
    if (m_startedAt < 0) return;
    m_banked += m_clock() - m_startedAt;
    m_startedAt = -1;
}

void RecordWatch::reset() {
    m_banked = 0;
    // A running watch goes on from zero, while a stopped one stays stopped until start() is
    // called.
    if (m_startedAt >= 0) m_startedAt = m_clock();
}

// Sums the finished stretches and the running one, so pauses cost nothing. Started at 1000,
// stopped at 4000, started again at 9000 and read at 9500, it gives 3000 + 500 = 3500 ms.
qint64 RecordWatch::elapsedMs() const {
    return m_banked + (m_startedAt >= 0 ? m_clock() - m_startedAt : 0);
}

// ---------------------------------------------------------------- build

namespace {

// Counts from its first call, so readings are not negative and cannot be mistaken for the stopped
// marker of RecordWatch.
qint64 monotonicMs() {
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

} // namespace

RecordingController::RecordingController(Backends backends, QObject* parent)
    : QObject(parent)
    , m_backends(std::move(backends))
    , m_watch(m_backends.clockMs ? m_backends.clockMs : std::function<qint64()>(&monotonicMs)) {
    // These four backends get defaults and are later called without a null test. The typing, toast
    // and sendMedia backends may stay empty, so each call to them is guarded.
    if (!m_backends.stopPlayback) m_backends.stopPlayback = [] { VoiceHub::instance().stop(); };
    if (!m_backends.tempDir) m_backends.tempDir = [] { return tempDirPath(); };
    if (!m_backends.callBusy) m_backends.callBusy = [] { return false; };
    if (!m_backends.stopRoundSound) m_backends.stopRoundSound = [] { RoundHub::instance().stop(); };
    m_state.roundOn = false;
}

RecordingController::~RecordingController() {
    // Coroutines that are still suspended hold a QPointer to this object and leave once it reads
    // null, so the teardown cannot rely on them and is done synchronously here.
    stop();
}

void RecordingController::useRecorder(std::unique_ptr<AudioRecorder> recorder,
                                      std::function<qint64()> clockMs) {
    // Must come before the swap: stop() releases the recorder held in m_recorder, which has to be
    // the old one.
    stop();
    m_recorder = std::move(recorder);
    if (clockMs) m_watch.setClock(std::move(clockMs));
}

void RecordingController::useCameras(std::unique_ptr<CameraSystem> cameras) {
    stop();
    m_cameraSystem = std::move(cameras);
    // The cached list describes the cameras of the old system. Once it is empty, the next round
    // start asks the new system.
    m_cameras.clear();
}

CameraSystem* RecordingController::cameraSystem() {
    if (!m_cameraSystem) m_cameraSystem = std::make_unique<GstCameraSystem>();
    return m_cameraSystem.get();
}

// Creates the recorder on first use. The pointer stays owned by the controller and is valid until
// useRecorder() replaces it.
AudioRecorder* RecordingController::audioRecorder() {
    if (!m_recorder) m_recorder = std::make_unique<VoiceRecorder>();
    return m_recorder.get();
}

// ---------------------------------------------------------------- gestures

void RecordingController::prepare() {
    // The first press would otherwise wait seconds for the device list.
    fireAndForget([recorder = QPointer<AudioRecorder>(audioRecorder())]() -> QCoro::Task<> {
        if (recorder) co_await recorder->prepare();
    });
}

void RecordingController::startRecording() {
    // Set before the start coroutine runs, because _startVoice reads it after its waits to learn
    // whether the button is still down.
    m_state.holding = true;
    // The mode is read only at the press. Later steps go by m_state.roundOn, so toggling the mode
    // does not redirect a recording that is under way.
    if (AppState::instance().roundMode()) {
        fireAndForget(_startRound());
        return;
    }
    fireAndForget(_startVoice());
}

// Serves voice and round notes alike, since both set m_state.recording. Once locked, the finger no
// longer steers anything.
void RecordingController::voiceDrag(QPointF offset) {
    if (!m_state.recording || m_state.locked || m_finishing) return;
    setDrag(offset);
    // Strict comparisons; the lock goes first.
    if (offset.y() < kLockDy && offset.x() > kLockMaxLeft) {
        Haptics::heavy();
        m_state.locked = true;
        // Later drags are ignored once locked, so without this the views would keep the last
        // offset.
        setDrag({});
        Q_EMIT changed();
        return;
    }
    if (offset.x() < kCancelDx) {
        Haptics::heavy();
        // The button is still down here. The release that follows finds the recording finished or
        // finishing and does nothing more to it.
        finishRecording(true);
        return;
    }
    const bool armed = offset.x() < kArmDx;
    // Only crossing kArmDx gets past this line, so changed() is not sent for each finger move. The
    // haptic tick comes on entering the cancel zone, not on leaving it.
    if (armed == m_state.cancelArmed) return;
    if (armed) Haptics::selection();
    m_state.cancelArmed = armed;
    Q_EMIT changed();
}

void RecordingController::voiceRelease() {
    // Cleared even when nothing records yet: a voice start that is still waiting sees this and
    // gives up. A locked recording runs on after the release.
    m_state.holding = false;
    Q_EMIT changed();
    if (m_state.recording && !m_state.locked) finishRecording(m_state.cancelArmed);
}

void RecordingController::toggleRecordMode() {
    Haptics::selection();
    AppState& app = AppState::instance();
    app.setRoundMode(!app.roundMode());
    Q_EMIT changed();
}

void RecordingController::finishRecording(bool cancel) {
    if (m_state.roundOn) {
        fireAndForget(_finishRound(cancel));
        return;
    }
    fireAndForget(_finishVoice(cancel));
}

void RecordingController::stop() {
    stopTicking();
    if (m_state.roundOn && m_backends.typing) m_backends.typing(QStringLiteral("stop"));
    // Closing drops the camera at once: its pipeline ends with it, nothing is sent.
    delete m_roundCamera.data();
    m_roundCamera = nullptr;
    // voiceStarting counts as well, because the recorder may already be opening while recording is
    // still false.
    if (m_state.recording || m_state.voiceStarting) {
        try {
            if (m_recorder) m_recorder->release();
        } catch (const QuorvaneError&) {
        }
    }
    // The pipelines are down and their files closed: what they wrote is never sent, so it goes too.
    for (const QString& path : std::as_const(m_partialFiles))
        deleteLocal(path);
    m_partialFiles.clear();
    // Read before the state is replaced, as the reset clears the flag that decides whether
    // listeners hear of the change.
    const bool was = m_state.recording;
    // The reset also clears holding and roundOn, which is how a start that is still suspended
    // finds out that it has been abandoned.
    m_state = RecordingState{};
    m_samples.clear();
    if (was) Q_EMIT changed();
}

// ---------------------------------------------------------------- start

QCoro::Task<> RecordingController::_startVoice() {
    // The coroutine can outlive the controller, so self is tested after a wait and before members
    // are touched.
    QPointer<RecordingController> self(this);
    // voiceStarting keeps a second press out while the first is still waiting for permission or
    // for the recorder.
    if (m_state.recording || m_state.voiceStarting) co_return;
    m_state.voiceStarting = true;
    Q_EMIT changed();
    try {
        const bool allowed = co_await audioRecorder()->hasPermission();
        if (!self) co_return;
        if (!allowed) {
            toast(QStringLiteral("Нет доступа к микрофону"), true);
            m_state.voiceStarting = false;
            Q_EMIT changed();
            co_return;
        }
        // The button may have been released during the permission check. No recorder has been
        // started yet, so clearing the flag is enough.
        if (!m_state.holding) {
            m_state.voiceStarting = false;
            Q_EMIT changed();
            co_return;
        }
        // Playback is stopped only now, so a refused permission or a press released too early does
        // not interrupt it.
        m_backends.stopPlayback();
        const QString dir = co_await m_backends.tempDir();
        if (!self) co_return;
        bool aac = false;
        try {
            // If the query throws, aac stays false and the recording falls back to WAV instead of
            // failing.
            aac = co_await audioRecorder()->isEncoderSupported(AudioRecorder::Encoder::AacLc);
        } catch (const QuorvaneError&) {
        }
        if (!self) co_return;
        const auto encoder = aac ? AudioRecorder::Encoder::AacLc : AudioRecorder::Encoder::Wav;
        const QString path = dir.isEmpty() ? QString()
                                           : dir + QStringLiteral("/voice_") +
                                                 QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                                 QLatin1Char('.') + AudioRecorder::extensionOf(encoder);
        // Entered before start() is awaited, so stop() can delete the file even if it arrives
        // while the recorder is still opening.
        if (!path.isEmpty()) m_partialFiles.insert(path);
        co_await audioRecorder()->start(encoder, path);
        if (!self) co_return;
        m_state.voicePath = path;
        if (!m_state.holding) {
            // Released while the recorder was starting: nothing is shown or sent.
            try {
                co_await audioRecorder()->cancel();
            } catch (const QuorvaneError&) {
            }
            if (!self) co_return;
            m_partialFiles.remove(path);
            m_state.voicePath.reset();
            m_state.voiceStarting = false;
            Q_EMIT changed();
            co_return;
        }
        Haptics::medium();
        m_samples.clear();
        m_state.level = 0;
        m_state.drag = {};
        m_state.elapsedMs = 0;
        // Stopping first matters, since reset() lets a running watch run on. Stop, reset and start
        // give zero from this moment, without the time spent on permission and opening.
        m_watch.stop();
        m_watch.reset();
        m_watch.start();
        // Drops an earlier timer and amplitude connection, so ticks and samples do not arrive
        // twice.
        stopTicking();
        m_clockTimer = new QTimer(this);
        m_clockTimer->setInterval(kClockTickMs);
        connect(m_clockTimer, &QTimer::timeout, this, &RecordingController::_clockTick);
        m_clockTimer->start();
        m_amplitudeSub =
            connect(audioRecorder(), &AudioRecorder::amplitude, this, &RecordingController::onAmplitude);
        // Set only once the recorder runs, unlike a round note, which counts as recording from the
        // press. There is no wait between this and clearing voiceStarting, so a second press finds
        // one of the two flags set.
        m_state.recording = true;
        m_state.locked = m_state.paused = m_state.cancelArmed = false;
        m_state.voiceStarting = false;
        Q_EMIT samplesChanged();
        Q_EMIT levelChanged();
        Q_EMIT dragChanged();
        Q_EMIT elapsedChanged();
        Q_EMIT changed();
        if (m_backends.typing) m_backends.typing(QStringLiteral("voice"));
    } catch (const QuorvaneError&) {
        if (!self) co_return;
        toast(QStringLiteral("Не удалось начать запись"), true);
    }
    if (!self) co_return;
    // After a successful start the flag is already false; this clears it after a caught error, so
    // the next press is not refused.
    if (m_state.voiceStarting) {
        m_state.voiceStarting = false;
        Q_EMIT changed();
    }
}

// ---------------------------------------------------------------- running

void RecordingController::_clockTick() {
    if (!m_state.recording || m_finishing) return;
    if (m_state.roundOn) {
        if (!m_state.roundRolling) return;
        m_state.elapsedMs = m_watch.elapsedMs();
        Q_EMIT elapsedChanged();
        // _finishRound clears roundOn and stops the timer before its first wait, so a later tick
        // cannot finish the note twice. Reaching the limit sends the note, it does not cancel it.
        if (m_state.elapsedMs >= kMaxRoundMs) fireAndForget(_finishRound(false));
        return;
    }
    m_state.elapsedMs = m_watch.elapsedMs();
    Q_EMIT elapsedChanged();
    // The watch leaves out pauses, so the limit applies to recorded time and not to time since the
    // press.
    if (m_state.elapsedMs >= kMaxVoiceMs) {
        fireAndForget(_finishVoice(false));
        toast(QStringLiteral("Максимальная длина — 10 минут"), false, kMicIcon);
    }
}

double RecordingController::sampleOf(double dbfs) {
    // NaN would pass through clamp unchanged and minus infinity can stand for silence, so
    // non-finite readings count as the -52 floor.
    const double level = std::isfinite(dbfs) ? std::clamp(dbfs, -52.0, 0.0) : -52.0;
    // Maps -52..0 dBFS to 0..1 on a curve that pushes quiet sound down: -26 dBFS is halfway, and
    // 0.5 to the power 1.7 gives about 0.31.
    return std::pow((level + 52) / 52, 1.7);
}

void RecordingController::onAmplitude(double dbfs) {
    // Readings during a pause are dropped, so the wave holds recorded sound only.
    if (m_state.paused || !m_state.recording) return;
    const double sample = sampleOf(dbfs);
    // Smooths the level but not the stored samples. From 0, repeated samples of 1 give 0.6, 0.84
    // and 0.936.
    m_state.level = 0.4 * m_state.level + 0.6 * sample;
    m_samples.append(sample);
    Q_EMIT levelChanged();
    Q_EMIT samplesChanged();
}

QCoro::Task<> RecordingController::_togglePause() {
    QPointer<RecordingController> self(this);
    if (m_state.roundOn) {
        co_await _toggleRoundPause();
        co_return;
    }
    if (!m_state.recording || m_finishing) co_return;
    try {
        if (m_state.paused) {
            co_await audioRecorder()->resume();
            if (!self) co_return;
            // The watch moves only after the recorder has obeyed. If the recorder throws, the
            // watch and the paused flag both stay as they were.
            m_watch.start();
        } else {
            co_await audioRecorder()->pause();
            if (!self) co_return;
            m_watch.stop();
            // Amplitudes are ignored while paused, so without this the level would freeze at its
            // last value.
            m_state.level = 0;
            Q_EMIT levelChanged();
        }
    } catch (const QuorvaneError&) {
        co_return;
    }
    Haptics::selection();
    m_state.paused = !m_state.paused;
    Q_EMIT changed();
}

// ---------------------------------------------------------------- finish

QCoro::Task<> RecordingController::_finishVoice(bool cancel) {
    QPointer<RecordingController> self(this);
    // A release can follow a slide that already finishes; the recorder stops once.
    if (!m_state.recording || m_finishing) co_return;
    // Set before the wait. recording stays true until the recorder has closed, so this flag is
    // what stops a second finish, and recording in turn refuses a new start.
    m_finishing = true;
    stopTicking();
    m_watch.stop();
    // Read before the recorder is stopped, so the time it needs to close does not lengthen the
    // note.
    const qint64 ms = m_watch.elapsedMs();
    m_state.level = 0;
    setDrag({});
    Q_EMIT levelChanged();
    if (m_backends.typing) m_backends.typing(QStringLiteral("stop"));

    std::optional<QString> path;
    try {
        path = co_await audioRecorder()->stop();
    } catch (const QuorvaneError&) {
    }
    if (!self) co_return;
    // When stop() throws or names no file, the path that was asked for at the start is used.
    if (!path || path->isEmpty()) path = m_state.voicePath;
    // The requested and the returned path may differ, so both leave the set. From here this
    // function deletes or sends the file, and stop() must not remove it.
    if (m_state.voicePath) m_partialFiles.remove(*m_state.voicePath);
    if (path) m_partialFiles.remove(*path);
    m_state.voicePath.reset();
    if (path && path->isEmpty()) path.reset();
    // Copied before changed() goes out, because a new recording clears m_samples.
    const QList<double> samples = m_samples;

    m_state.recording = m_state.locked = m_state.paused = m_state.cancelArmed = false;
    m_finishing = false;
    Q_EMIT changed();

    const bool tooShort = ms < kMinVoiceMs;
    if (cancel || tooShort || !path) {
        if (path) deleteLocal(*path);
        if (tooShort && !cancel)
            toast(QStringLiteral("Удерживай кнопку, чтобы записать голосовое"), false, kMicIcon);
        if (cancel) Haptics::light();
        co_return;
    }
    Haptics::light();
    const QString wave = media::encodeWave(samples, ms);
    if (!m_backends.sendMedia) co_return;
    // The task gets its own copies of the function, path and wave, so it does not read them from
    // the controller.
    auto send = m_backends.sendMedia;
    const QString file = *path;
    fireAndForget([send, file, wave] { return send(file, QStringLiteral("voice"), wave); });
}

// ---------------------------------------------------------------- round notes
namespace {

// A release that is under way: counted while it lives, so a new start can wait for it.
struct ReleaseHold {
    // Tested before drop runs, since the hold lives in a coroutine frame that can outlast the
    // controller.
    QPointer<RecordingController> owner;
    std::function<void()> drop;
    // Runs on early returns and exceptions too, so no way out of the coroutine can forget the
    // count.
    ~ReleaseHold() {
        if (owner && drop) drop();
    }
};

} // namespace

void RecordingController::dropRelease() {
    if (m_releasing > 0) --m_releasing;
    // Holds can overlap: _finishRound keeps one while cameraRelease takes another. Waiting starts
    // are woken only when no release is left.
    if (!cameraReleasing()) Q_EMIT cameraReleased();
}

void RecordingController::settleRelease(int attempt) {
    m_startsInFlight.remove(attempt);
    // An attempt is owed only if _finishRound ended it while its camera was still opening. For
    // other attempts remove() returns false and no signal is sent.
    if (m_owedReleases.remove(attempt) && !cameraReleasing()) Q_EMIT cameraReleased();
}

QCoro::Task<> RecordingController::cameraRelease(QPointer<CameraController> camera) {
    QPointer<RecordingController> self(this);
    if (!camera) co_return;
    holdRelease();
    ReleaseHold hold{self, [self] { self->dropRelease(); }};
    try {
        co_await camera->release();
    } catch (const QuorvaneError&) {
    }
    // Reached even when release() threw, so the object is not left behind. The second test is
    // needed because stop() may have deleted the camera during the wait.
    if (camera) camera->deleteLater();
}

// A newer start, a release or a cancel took over from this start.
bool RecordingController::roundStale(int attempt, CameraController* camera) const {
    // roundOn alone is not enough: after a cancel and a new press it is true again, and only the
    // attempt number shows that the old start is out of date.
    return !m_state.roundOn || attempt != m_roundAttempt || m_roundCamera != camera;
}

void RecordingController::readZoomRange(CameraController* camera, bool atStart) {
    try {
        // Both ends are read into locals first, so a throw from maxZoom() leaves the stored range
        // whole.
        const double low = camera->minZoom();
        const double high = std::min(camera->maxZoom(), kZoomCap);
        m_state.zoomMin = low;
        // Keeps zoomMax from falling below zoomMin, which std::clamp in _setZoom requires.
        m_state.zoomMax = std::max(low, high);
    } catch (const QuorvaneError&) {
        // At the start there is no earlier range to keep, so 1 to 1 fixes the zoom. After a failed
        // read on a flip the old range stays.
        if (atStart) m_state.zoomMin = m_state.zoomMax = 1;
    }
    m_state.zoom = m_state.zoomMin;
}

QCoro::Task<> RecordingController::_startRound() {
    QPointer<RecordingController> self(this);
    if (m_state.recording || m_state.voiceStarting) co_return;
    if (m_backends.callBusy()) {
        toast(QStringLiteral("Во время звонка записать кружочек нельзя"), false, kRoundIcon);
        co_return;
    }
    // Set before anything is awaited: a release or cancel from now on finishes this attempt.
    m_state.recording = m_state.roundOn = true;
    const int attempt = ++m_roundAttempt;
    m_startsInFlight.insert(attempt);
    // Settles the attempt on leaving the coroutine. On the abandoned path that is after
    // cameraRelease has been awaited, so a waiting start does not open its camera too early.
    ReleaseHold settle{self, [self, attempt] { self->settleRelease(attempt); }};
    m_backends.stopPlayback();
    m_backends.stopRoundSound();

    Haptics::medium();
    m_state.drag = {};
    m_state.elapsedMs = 0;
    // The watch is zeroed here but started only once the camera records, so a release during
    // opening measures 0 ms.
    m_watch.stop();
    m_watch.reset();
    m_state.roundRolling = m_state.locked = m_state.paused = m_state.cancelArmed = m_state.torchOn = false;
    m_state.zoom = 1;
    // The camera of an abandoned start belongs to that start until it lets it go.
    m_roundCamera = nullptr;
    Q_EMIT dragChanged();
    Q_EMIT elapsedChanged();
    Q_EMIT changed();

    QPointer<CameraController> camera;
    bool failed = false;
    bool abandoned = false;
    QString path;
    try {
        // The previous camera must be released before a new one opens.
        while (cameraReleasing()) {
            // The loop asks again after waking, as another release may have begun by then.
            const auto released = co_await awaitSignal(this, &RecordingController::cameraReleased);
            if (released.gone()) co_return;
        }
        if (m_cameras.isEmpty()) {
            m_cameras = co_await cameraSystem()->cameras();
            if (!self) co_return;
        }
        if (m_cameras.isEmpty()) throw CameraError{QStringLiteral("no camera")};
        // No camera is open yet, so an outdated start can simply return and leave the rest to
        // settle.
        if (!m_state.roundOn || attempt != m_roundAttempt) co_return;
        // Keeps frontCam from claiming a front camera the list lacks. _pickCam then looks for a
        // back one or takes the first.
        if (std::none_of(m_cameras.cbegin(), m_cameras.cend(),
                         [](const CameraInfo& c) { return c.lens == CameraInfo::Lens::Front; }))
            m_state.frontCam = false;
        camera = cameraSystem()->open(_pickCam(m_state.frontCam)).release();
        // release() gave up the unique_ptr's ownership; the parent takes it over, so the camera is
        // destroyed with the controller.
        camera->setParent(this);
        // Stored before initialize() is awaited, so stop() can delete a camera that is still
        // opening.
        m_roundCamera = camera;
        connect(camera, &CameraController::frameChanged, this, &RecordingController::previewChanged);
        Q_EMIT changed();
        co_await camera->initialize();
        if (!self) co_return;
        if (!camera || roundStale(attempt, camera)) {
            abandoned = true;
        } else {
            readZoomRange(camera, true);
            // The capture orientation needs no lock on the desktop.
            const QString dir = co_await m_backends.tempDir();
            if (!self) co_return;
            if (!dir.isEmpty())
                path = dir + QStringLiteral("/round_") +
                       QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".mp4");
            if (!camera || roundStale(attempt, camera)) {
                abandoned = true;
            } else {
                if (!path.isEmpty()) m_partialFiles.insert(path);
                co_await camera->startRecording(path);
                if (!self) co_return;
                // The note may have been ended while the camera began to record. The abandoned
                // branch then stops it and removes the file.
                if (!camera || roundStale(attempt, camera)) abandoned = true;
            }
        }
    } catch (const QuorvaneError&) {
        // C++ does not allow co_await inside a catch handler, so the failure is only noted here
        // and the camera is released further down.
        failed = true;
    }
    if (!self) co_return;

    if (abandoned) {
        // A newer start may already have put its own camera here, which must stay.
        if (m_roundCamera == camera) m_roundCamera = nullptr;
        if (camera && camera->recordingStarted()) {
            try {
                const std::optional<QString> file = co_await camera->stopRecording();
                if (!self) co_return;
                if (file) deleteLocal(*file);
            } catch (const QuorvaneError&) {
            }
            if (!self) co_return;
        }
        // Also covers a stopRecording() that threw or named no file.
        if (!path.isEmpty()) {
            deleteLocal(path);
            m_partialFiles.remove(path);
        }
        co_await cameraRelease(camera);
        co_return;
    }
    if (failed) {
        // A start that failed wrote nothing worth keeping.
        if (!path.isEmpty() && m_partialFiles.remove(path)) deleteLocal(path);
        if (camera && m_roundCamera != camera) {
            // A newer start owns the camera now.
            co_await cameraRelease(camera);
            co_return;
        }
        // Taken before the release is awaited. A start that was already ended by the user fails
        // without an error toast.
        const bool stillRound = m_state.roundOn && attempt == m_roundAttempt;
        m_roundCamera = nullptr;
        m_state.roundRolling = false;
        stopTicking();
        co_await cameraRelease(camera);
        if (!self) co_return;
        if (stillRound) {
            m_state.recording = m_state.roundOn = m_state.locked = false;
            Q_EMIT changed();
            toast(QStringLiteral("Нет доступа к камере или микрофону"), true);
        }
        co_return;
    }

    // Marks that the camera really records. Pausing, the tick and _finishRound go by this flag,
    // not by recording, which has been true since the press.
    m_state.roundRolling = true;
    m_watch.reset();
    m_watch.start();
    startClock();
    if (m_backends.typing) m_backends.typing(QStringLiteral("video"));
    Q_EMIT changed();
}

QCoro::Task<> RecordingController::_finishRound(bool cancel) {
    QPointer<RecordingController> self(this);
    // roundOn is cleared below before the first wait, so a second call ends here and no
    // m_finishing is needed.
    if (!m_state.roundOn) co_return;
    QPointer<CameraController> camera = m_roundCamera;
    // Saved now because the flag is cleared below, before the camera is stopped.
    const bool started = m_state.roundRolling;
    stopTicking();
    m_watch.stop();
    const qint64 ms = m_watch.elapsedMs();
    // A start still opening its camera owes its release; a new start waits for it.
    if (!started && m_startsInFlight.contains(m_roundAttempt)) m_owedReleases.insert(m_roundAttempt);
    setDrag({});
    // Cleared before the camera stops, unlike a voice note. A new press is accepted at once and
    // waits in _startRound for the release.
    m_state.recording = m_state.roundOn = m_state.roundRolling = false;
    m_state.locked = m_state.paused = m_state.cancelArmed = m_state.torchOn = false;
    Q_EMIT changed();
    if (m_backends.typing) m_backends.typing(QStringLiteral("stop"));

    std::optional<QString> path;
    if (camera && started) {
        // Held from before the stop until cameraRelease is done, so a waiting start cannot open a
        // camera in the gap between the two.
        holdRelease();
        ReleaseHold hold{self, [self] { self->dropRelease(); }};
        try {
            path = co_await camera->stopRecording();
        } catch (const QuorvaneError&) {
        }
        if (!self) co_return;
        if (path) m_partialFiles.remove(*path);
        // A start made during the wait may have stored its own camera, which must not be cleared.
        if (m_roundCamera == camera) {
            m_roundCamera = nullptr;
            Q_EMIT changed();
        }
        // The preview leaves the screen before its camera goes.
        QTimer frameEnd;
        // A zero timer fires from the event loop, so listeners get a turn to react to changed()
        // first.
        frameEnd.setSingleShot(true);
        frameEnd.start(0);
        co_await frameEnd;
        if (!self) co_return;
        co_await cameraRelease(camera);
        if (!self) co_return;
    }
    if (path && path->isEmpty()) path.reset();

    const bool tooShort = ms < kMinRoundMs;
    if (cancel || tooShort || !path) {
        if (path) deleteLocal(*path);
        if (!cancel && (tooShort || !started))
            toast(QStringLiteral("Удерживай кнопку, чтобы записать видеосообщение"), false, kRoundIcon);
        if (cancel) Haptics::light();
        co_return;
    }
    Haptics::light();
    if (!m_backends.sendMedia) co_return;
    auto send = m_backends.sendMedia;
    const QString file = *path;
    // The length travels as text: a note of 12345 ms is sent with "round:12345".
    const QString text = QStringLiteral("round:") + QString::number(ms);
    fireAndForget([send, file, text] { return send(file, QStringLiteral("round"), text); });
}

QCoro::Task<> RecordingController::_toggleRoundPause() {
    QPointer<RecordingController> self(this);
    QPointer<CameraController> camera = m_roundCamera;
    if (!camera || !m_state.roundRolling) co_return;
    try {
        if (m_state.paused) {
            co_await camera->resumeRecording();
            if (!self) co_return;
            m_watch.start();
        } else {
            co_await camera->pauseRecording();
            if (!self) co_return;
            // Reached only if the camera accepted the pause. If it throws, the watch and the flag
            // stay as they were and the note records on.
            m_watch.stop();
        }
    } catch (const QuorvaneError&) {
        if (self) toast(QStringLiteral("На этой камере пауза недоступна"), false, kRoundIcon);
        co_return;
    }
    Haptics::selection();
    m_state.paused = !m_state.paused;
    Q_EMIT changed();
}

CameraInfo RecordingController::_pickCam(bool front) const {
    const CameraInfo::Lens wanted = front ? CameraInfo::Lens::Front : CameraInfo::Lens::Back;
    for (const CameraInfo& camera : m_cameras)
        if (camera.lens == wanted) return camera;
    // Without the wanted lens the first camera is taken, and an empty list gives a default
    // CameraInfo.
    return m_cameras.isEmpty() ? CameraInfo{} : m_cameras.first();
}

void RecordingController::_setZoom(double level) {
    QPointer<CameraController> camera = m_roundCamera;
    if (!camera) return;
    const double v = std::clamp(level, m_state.zoomMin, m_state.zoomMax);
    // Compared with the last accepted level, so small steps still add up: from 1.00 a request for
    // 1.01 is dropped, but a following 1.03 passes.
    if (std::abs(v - m_state.zoom) < 0.02) return;
    m_state.zoom = v;
    Q_EMIT changed();
    fireAndForget([camera, v]() -> QCoro::Task<> {
        if (camera) co_await camera->setZoom(v);
    });
}

// Steps to the next stop above the current zoom and wraps to the lowest. With a range of 1 to 3
// the steps are 1, 2, 3 and 1 again, as 4 lies outside.
void RecordingController::_zoomStep() {
    const double low = m_state.zoomMin, high = m_state.zoomMax;
    double next = low;
    for (const double candidate : {low, 2.0, 4.0, high}) {
        if (candidate < low || candidate > high) continue;
        // The margin skips a stop that is as good as reached: at 1.98 the next one is not 2 but
        // the one after it.
        if (candidate > m_state.zoom + 0.05) {
            next = candidate;
            break;
        }
    }
    _setZoom(next);
}

void RecordingController::_toggleTorch() {
    if (!m_roundCamera) return;
    Haptics::selection();
    m_state.torchOn = !m_state.torchOn;
    Q_EMIT changed();
}

QCoro::Task<> RecordingController::_flipRoundCam() {
    QPointer<RecordingController> self(this);
    QPointer<CameraController> camera = m_roundCamera;
    if (!camera || m_cameras.size() <= 1) co_return;
    Haptics::selection();
    const bool target = !m_state.frontCam;
    // Counted before the switch and kept even if it fails, while frontCam changes only once the
    // camera has switched.
    ++m_state.camFlips;
    Q_EMIT changed();
    try {
        // The light is the white screen: no flash to switch off on the desktop.
        co_await camera->setCamera(_pickCam(target));
    } catch (const QuorvaneError&) {
        if (self) toast(QStringLiteral("Не удалось сменить камеру"), true);
        co_return;
    }
    // The note can end during the switch and take its camera along; the new lens must not be
    // recorded in the state then.
    if (!self || !camera) co_return;
    m_state.frontCam = target;
    m_state.torchOn = false;
    readZoomRange(camera, false);
    Q_EMIT changed();
}

// ---------------------------------------------------------------- helpers

void RecordingController::setDrag(QPointF drag) {
    if (m_state.drag == drag) return;
    m_state.drag = drag;
    Q_EMIT dragChanged();
}

void RecordingController::startClock() {
    // Keeps two timers from ticking together. It also cuts the amplitude connection, so anything
    // that needs amplitudes must connect after this.
    stopTicking();
    m_clockTimer = new QTimer(this);
    m_clockTimer->setInterval(kClockTickMs);
    connect(m_clockTimer, &QTimer::timeout, this, &RecordingController::_clockTick);
    m_clockTimer->start();
}

void RecordingController::stopTicking() {
    if (m_clockTimer) {
        m_clockTimer->stop();
        // This can run inside the timer's own timeout, from _clockTick through a finish, so the
        // timer must not be deleted on the spot.
        m_clockTimer->deleteLater();
        m_clockTimer = nullptr;
    }
    disconnect(m_amplitudeSub);
}

void RecordingController::toast(const QString& text, bool error, uint icon) {
    if (m_backends.toast) m_backends.toast(text, error, icon);
}

QString RecordingController::clockText(qint64 ms) {
    ms = qMax<qint64>(0, ms);
    const qint64 minutes = ms / 60000;
    const qint64 seconds = (ms / 1000) % 60;
    const qint64 tenths = (ms % 1000) / 100;
    // Cuts off rather than rounds, and minutes are not split into hours: 67450 ms gives "1:07,4"
    // and 3600000 ms gives "60:00,0".
    return QStringLiteral("%1:%2,%3").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0')).arg(tenths);
}
