#include "media/recording_controller.h"

#include "core/app_state.h"
#include "core/async.h"
#include "core/io/local_files_io.h"
#include "media/message_media.h"
#include "media/voice_hub.h"
#include "ui/haptics.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <cmath>

// ---------------------------------------------------------------- the stopwatch

void RecordWatch::start() {
    if (m_startedAt < 0) m_startedAt = m_clock();
}

void RecordWatch::stop() {
    if (m_startedAt < 0) return;
    m_banked += m_clock() - m_startedAt;
    m_startedAt = -1;
}

void RecordWatch::reset() {
    m_banked = 0;
    if (m_startedAt >= 0) m_startedAt = m_clock();
}

qint64 RecordWatch::elapsedMs() const {
    return m_banked + (m_startedAt >= 0 ? m_clock() - m_startedAt : 0);
}

// ---------------------------------------------------------------- build

namespace {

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
    if (!m_backends.stopPlayback) m_backends.stopPlayback = [] { VoiceHub::instance().stop(); };
    if (!m_backends.tempDir) m_backends.tempDir = [] { return tempDirPath(); };
    m_state.roundOn = false;
}

RecordingController::~RecordingController() {
    stop();
}

void RecordingController::useRecorder(std::unique_ptr<AudioRecorder> recorder,
                                      std::function<qint64()> clockMs) {
    stop();
    m_recorder = std::move(recorder);
    if (clockMs) m_watch.setClock(std::move(clockMs));
}

AudioRecorder* RecordingController::audioRecorder() {
    if (!m_recorder) m_recorder = std::make_unique<VoiceRecorder>();
    return m_recorder.get();
}

// ---------------------------------------------------------------- gestures

void RecordingController::startRecording() {
    m_state.holding = true;
    if (AppState::instance().roundMode()) {
        if (m_backends.startRound) m_backends.startRound();
        return;
    }
    _startVoice();
}

void RecordingController::voiceDrag(QPointF offset) {
    if (!m_state.recording || m_state.locked || m_finishing) return;
    setDrag(offset);
    // Strict comparisons; the lock goes first.
    if (offset.y() < kLockDy && offset.x() > kLockMaxLeft) {
        Haptics::heavy();
        m_state.locked = true;
        setDrag({});
        Q_EMIT changed();
        return;
    }
    if (offset.x() < kCancelDx) {
        Haptics::heavy();
        finishRecording(true);
        return;
    }
    const bool armed = offset.x() < kArmDx;
    if (armed == m_state.cancelArmed) return;
    if (armed) Haptics::selection();
    m_state.cancelArmed = armed;
    Q_EMIT changed();
}

void RecordingController::voiceRelease() {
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
    // Round recordings finish through their own Part once they land.
    if (m_state.roundOn) return;
    _finishVoice(cancel);
}

void RecordingController::stop() {
    stopTicking();
    if (m_state.recording || m_state.voiceStarting) {
        try {
            if (m_recorder) m_recorder->release();
        } catch (...) {
        }
    }
    const bool was = m_state.recording;
    m_state = RecordingState{};
    m_samples.clear();
    if (was) Q_EMIT changed();
}

// ---------------------------------------------------------------- start

QCoro::Task<> RecordingController::_startVoice() {
    QPointer<RecordingController> self(this);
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
        if (!m_state.holding) {
            m_state.voiceStarting = false;
            Q_EMIT changed();
            co_return;
        }
        m_backends.stopPlayback();
        const QString dir = co_await m_backends.tempDir();
        if (!self) co_return;
        bool aac = false;
        try {
            aac = co_await audioRecorder()->isEncoderSupported(AudioRecorder::Encoder::AacLc);
        } catch (...) {
        }
        if (!self) co_return;
        const auto encoder = aac ? AudioRecorder::Encoder::AacLc : AudioRecorder::Encoder::Wav;
        const QString path = dir.isEmpty() ? QString()
                                           : dir + QStringLiteral("/voice_") +
                                                 QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                                 QLatin1Char('.') + AudioRecorder::extensionOf(encoder);
        co_await audioRecorder()->start(encoder, path);
        if (!self) co_return;
        m_state.voicePath = path;
        if (!m_state.holding) {
            // Released while the recorder was starting: nothing is shown or sent.
            try {
                co_await audioRecorder()->cancel();
            } catch (...) {
            }
            if (!self) co_return;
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
        m_watch.stop();
        m_watch.reset();
        m_watch.start();
        stopTicking();
        m_clockTimer = new QTimer(this);
        m_clockTimer->setInterval(kClockTickMs);
        connect(m_clockTimer, &QTimer::timeout, this, &RecordingController::_clockTick);
        m_clockTimer->start();
        m_amplitudeSub =
            connect(audioRecorder(), &AudioRecorder::amplitude, this, &RecordingController::onAmplitude);
        m_state.recording = true;
        m_state.locked = m_state.paused = m_state.cancelArmed = false;
        m_state.voiceStarting = false;
        Q_EMIT samplesChanged();
        Q_EMIT levelChanged();
        Q_EMIT dragChanged();
        Q_EMIT elapsedChanged();
        Q_EMIT changed();
        if (m_backends.typing) m_backends.typing(QStringLiteral("voice"));
    } catch (...) {
        if (!self) co_return;
        toast(QStringLiteral("Не удалось начать запись"), true);
    }
    if (!self) co_return;
    if (m_state.voiceStarting) {
        m_state.voiceStarting = false;
        Q_EMIT changed();
    }
}

// ---------------------------------------------------------------- running

void RecordingController::_clockTick() {
    if (!m_state.recording || m_finishing) return;
    m_state.elapsedMs = m_watch.elapsedMs();
    Q_EMIT elapsedChanged();
    if (m_state.elapsedMs >= kMaxVoiceMs) {
        _finishVoice(false);
        toast(QStringLiteral("Максимальная длина — 10 минут"), false, kMicIcon);
    }
}

double RecordingController::sampleOf(double dbfs) {
    const double level = std::isfinite(dbfs) ? std::clamp(dbfs, -52.0, 0.0) : -52.0;
    return std::pow((level + 52) / 52, 1.7);
}

void RecordingController::onAmplitude(double dbfs) {
    if (m_state.paused || !m_state.recording) return;
    const double sample = sampleOf(dbfs);
    m_state.level = 0.4 * m_state.level + 0.6 * sample;
    m_samples.append(sample);
    Q_EMIT levelChanged();
    Q_EMIT samplesChanged();
}

QCoro::Task<> RecordingController::_togglePause() {
    QPointer<RecordingController> self(this);
    if (!m_state.recording || m_finishing) co_return;
    try {
        if (m_state.paused) {
            co_await audioRecorder()->resume();
            if (!self) co_return;
            m_watch.start();
        } else {
            co_await audioRecorder()->pause();
            if (!self) co_return;
            m_watch.stop();
            m_state.level = 0;
            Q_EMIT levelChanged();
        }
    } catch (...) {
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
    m_finishing = true;
    stopTicking();
    m_watch.stop();
    const qint64 ms = m_watch.elapsedMs();
    m_state.level = 0;
    setDrag({});
    Q_EMIT levelChanged();
    if (m_backends.typing) m_backends.typing(QStringLiteral("stop"));

    std::optional<QString> path;
    try {
        path = co_await audioRecorder()->stop();
    } catch (...) {
    }
    if (!self) co_return;
    if (!path || path->isEmpty()) path = m_state.voicePath;
    m_state.voicePath.reset();
    if (path && path->isEmpty()) path.reset();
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
    auto send = m_backends.sendMedia;
    const QString file = *path;
    fireAndForget([send, file, wave] { return send(file, QStringLiteral("voice"), wave); });
}

// ---------------------------------------------------------------- helpers

void RecordingController::setDrag(QPointF drag) {
    if (m_state.drag == drag) return;
    m_state.drag = drag;
    Q_EMIT dragChanged();
}

void RecordingController::stopTicking() {
    if (m_clockTimer) {
        m_clockTimer->stop();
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
    return QStringLiteral("%1:%2,%3").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0')).arg(tenths);
}
