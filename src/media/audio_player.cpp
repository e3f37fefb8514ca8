/*
 * Turns QMediaPlayer's separate signals into one playback contract, and implements a
 * call-recording double for tests. In the real player, status, state and position changes all feed
 * startProgressed, which play() awaits until the start has either worked or failed. onState keeps
 * the cached m_state that state() answers with, and onMediaStatus chooses between another round
 * and ended(). A source must be set before play(), which raises PlaybackError otherwise. The fake
 * has no backend: its controls count calls and move the state directly, while its report methods
 * emit what a backend would have.
 */
#include "media/audio_player.h"

#include "core/signal_wait.h"

#include <QAudioOutput>
#include <QMediaPlayer>

#include <chrono>

// ---------------------------------------------------------------- the real player

QtAudioPlayer::QtAudioPlayer(QObject* parent)
    : AudioPlayer(parent)
    , m_player(new QMediaPlayer(this))
    , m_output(new QAudioOutput(this)) {
    // Without an output the backend plays nothing and reports no progress, even headless.
    m_player->setAudioOutput(m_output);
    connect(m_player, &QMediaPlayer::positionChanged, this, &AudioPlayer::positionChanged);
    connect(m_player, &QMediaPlayer::durationChanged, this, &AudioPlayer::durationChanged);
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &QtAudioPlayer::onState);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtAudioPlayer::onMediaStatus);
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, &QtAudioPlayer::startProgressed);
    // Qt calls slots in the order they were connected, so onState has already updated m_state when
    // this signal wakes a waiting play().
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, &QtAudioPlayer::startProgressed);
    connect(m_player, &QMediaPlayer::positionChanged, this, &QtAudioPlayer::startProgressed);
    connect(m_player, &QMediaPlayer::errorOccurred, this,
            [this](QMediaPlayer::Error, const QString& text) { Q_EMIT failed(text); });
}

QtAudioPlayer::~QtAudioPlayer() {
    // stop() can emit state and status changes; cutting the connections first keeps them from
    // reaching an object that is being destroyed.
    m_player->disconnect(this);
    m_player->stop();
}

void QtAudioPlayer::setSource(const QUrl& source) {
    m_player->setSource(source);
}

QCoro::Task<> QtAudioPlayer::play() {
    // The player may be destroyed while this coroutine is suspended, so self is tested before
    // members are touched after a wait.
    QPointer<QtAudioPlayer> self(this);
    if (m_player->mediaStatus() == QMediaPlayer::InvalidMedia || m_player->source().isEmpty())
        throw PlaybackError{QStringLiteral("no playable source")};
    m_player->play();
    m_player->setPlaybackRate(m_rate);
    // Playing is reported once the pipeline prerolls; a broken source reports an error instead.
    while (self && m_player->playbackState() == QMediaPlayer::PlayingState &&
           m_player->mediaStatus() != QMediaPlayer::BufferedMedia &&
           m_player->mediaStatus() != QMediaPlayer::EndOfMedia && m_player->position() <= 0) {
        if (m_player->error() != QMediaPlayer::NoError) break;
        // The limit covers one wait, not the whole start: each status, state or position change
        // begins a new 20 seconds.
        const auto moved = co_await awaitSignal(this, &QtAudioPlayer::startProgressed,
                                                std::chrono::milliseconds(kStartLimitMs));
        if (moved.gone()) throw PlaybackError{QStringLiteral("player gone")};
        if (!moved.fired()) throw PlaybackError{QStringLiteral("start timed out")};
    }
    if (!self) throw PlaybackError{QStringLiteral("player gone")};
    // The loop also ends when playback leaves the playing state, for example through pause() or
    // stop() during the wait, and that raises here like a failed start.
    if (m_player->error() != QMediaPlayer::NoError || m_player->mediaStatus() == QMediaPlayer::InvalidMedia ||
        m_player->playbackState() != QMediaPlayer::PlayingState)
        throw PlaybackError{m_player->errorString()};
}

void QtAudioPlayer::pause() {
    m_player->pause();
}

void QtAudioPlayer::resume() {
    m_player->play();
}

QCoro::Task<> QtAudioPlayer::stop() {
    m_player->stop();
    co_return;
}

void QtAudioPlayer::seek(qint64 ms) {
    // A negative target becomes 0, so a jump of 10 s back from 4 s lands at the beginning.
    m_player->setPosition(std::max<qint64>(0, ms));
}

void QtAudioPlayer::setRate(double rate) {
    // Remembered as well as applied, because play() sets the rate again on each start.
    m_rate = rate;
    m_player->setPlaybackRate(rate);
}

void QtAudioPlayer::setVolume(double volume) {
    m_output->setVolume(float(std::clamp(volume, 0.0, 1.0)));
}

void QtAudioPlayer::setLooping(bool looping) {
    // By hand: the backend's own loop count leaves a gap and reports no end between rounds.
    m_looping = looping;
}

qint64 QtAudioPlayer::position() const {
    return m_player->position();
}

qint64 QtAudioPlayer::duration() const {
    return m_player->duration();
}

void QtAudioPlayer::onMediaStatus() {
    // Other statuses, such as loading or buffering, matter only to play(), which hears of them
    // through startProgressed.
    if (m_player->mediaStatus() != QMediaPlayer::EndOfMedia) return;
    if (m_looping) {
        // Rewinds before playing again; the early return is what keeps ended() silent while
        // looping.
        m_player->setPosition(0);
        m_player->play();
        return;
    }
    Q_EMIT ended();
}

void QtAudioPlayer::onState() {
    State next = State::Stopped;
    switch (m_player->playbackState()) {
    case QMediaPlayer::PlayingState:
        next = State::Playing;
        break;
    case QMediaPlayer::PausedState:
        next = State::Paused;
        break;
    case QMediaPlayer::StoppedState:
        next = State::Stopped;
        break;
    }
    // Repeated states are swallowed, and m_state is set before the signal so that a listener
    // calling state() reads the new value.
    if (next == m_state) return;
    m_state = next;
    Q_EMIT stateChanged(next);
}

// ---------------------------------------------------------------- the fake

QCoro::Task<> FakeAudioPlayer::play() {
    // Counted before the failure check, so a refused start shows up in plays too.
    ++plays;
    if (failNextPlay) {
        // The flag clears itself: one call fails with the state unchanged, and the next one
        // succeeds.
        failNextPlay = false;
        throw PlaybackError{QStringLiteral("fake failure")};
    }
    setState(State::Playing);
    co_return;
}

void FakeAudioPlayer::pause() {
    ++pauses;
    setState(State::Paused);
}

void FakeAudioPlayer::resume() {
    ++resumes;
    setState(State::Playing);
}

QCoro::Task<> FakeAudioPlayer::stop() {
    ++stops;
    // The position returns to 0 without a positionChanged; tests that need the signal call
    // reportPosition().
    m_position = 0;
    setState(State::Stopped);
    co_return;
}

void FakeAudioPlayer::seek(qint64 ms) {
    seeks.append(ms);
    m_position = ms;
}

void FakeAudioPlayer::reportPosition(qint64 ms) {
    m_position = ms;
    Q_EMIT positionChanged(ms);
}

void FakeAudioPlayer::reportDuration(qint64 ms) {
    m_duration = ms;
    Q_EMIT durationChanged(ms);
}

void FakeAudioPlayer::reportEnd() {
    // Listeners see the stopped state before ended(). The position stays where it was last
    // reported.
    setState(State::Stopped);
    Q_EMIT ended();
}

void FakeAudioPlayer::setState(State state) {
    if (state == m_state) return;
    m_state = state;
    Q_EMIT stateChanged(state);
}
