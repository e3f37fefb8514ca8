/*
 * Plays one sound at a time through a playbin pipeline that is built on the first play. Calls come
 * in on the UI thread, while bus messages come from GStreamer's threads, pass through the shared
 * relay and reach onMessage() by a queued call. play() prerolls the source, waits for settled,
 * then seeks if needed and starts the sound. Each run ends in rewind(), which moves the run count
 * on so that messages still queued for the old run are dropped. A position or speed set before the
 * source is ready is kept and applied by play().
 */
#include "media/gst_audio_player.h"

#include "core/async.h"
#include "core/logging.h"
#include "core/signal_wait.h"

#include <QPointer>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

// Held through shared pointers by the player and by the bus handler, so a message that arrives
// while the player is being destroyed still finds a valid lock and a null owner.
struct GstAudioPlayer::Relay {
    std::mutex lock;
    // Cleared under the lock before the owner goes: a handler holding the lock sees a live owner.
    GstAudioPlayer* owner = nullptr;
    std::atomic<int> run{0};

    // On a GStreamer thread: only hand over.
    void post(Message kind, const QString& text = {}) {
        // The number travels with the queued call and onMessage() compares it on arrival: a
        // message posted in run 3 and delivered after a rewind to run 4 is dropped.
        const int at = run.load();
        // The lock is held across the posting, so the destructor cannot clear the owner between
        // the check and invokeMethod; once posted, Qt discards the call if the receiver is
        // destroyed first.
        std::lock_guard<std::mutex> guard(lock);
        if (GstAudioPlayer* to = owner)
            QMetaObject::invokeMethod(
                to, [to, at, kind, text] { to->onMessage(at, kind, text); }, Qt::QueuedConnection);
    }
};

namespace {

using RelayPtr = std::shared_ptr<GstAudioPlayer::Relay>;
using Message = GstAudioPlayer::Message;

// GST_BUS_DROP keeps the message off the bus queue, which nothing here reads, and leaves it to the
// handler to release it; hence the unref at the end for handled and ignored types alike.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    GstAudioPlayer::Relay& relay = **static_cast<RelayPtr*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
        relay.post(Message::Ready);
        break;
    case GST_MESSAGE_EOS:
        relay.post(Message::End);
        break;
    case GST_MESSAGE_DURATION_CHANGED:
        relay.post(Message::Duration);
        break;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        relay.post(Message::Error,
                   error ? QString::fromUtf8(error->message) : QStringLiteral("playback error"));
        if (error) g_error_free(error);
        break;
    }
    default:
        break;
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

GstElement* makeElement(const char* factory) {
    return gst_element_factory_make(factory, nullptr);
}

} // namespace

GstAudioPlayer::GstAudioPlayer(QObject* parent, SinkMaker sink)
    : AudioPlayer(parent)
    , m_sinkMaker(std::move(sink))
    , m_relay(std::make_shared<Relay>()) {
    // GStreamer itself starts with the first play, never here.
    m_relay->owner = this;
    m_ticker.setInterval(kPositionIntervalMs);
    connect(&m_ticker, &QTimer::timeout, this, &GstAudioPlayer::reportPosition);
}

GstAudioPlayer::~GstAudioPlayer() {
    {
        std::lock_guard<std::mutex> guard(m_relay->lock);
        m_relay->owner = nullptr;
    }
    if (!m_playbin) return;
    // Taken down on GStreamer's own pool: closing the output must not hold the UI thread.
    gst_element_call_async(
        m_playbin,
        [](GstElement* element, gpointer) {
            gst_element_set_state(element, GST_STATE_NULL);
            gst_object_unref(element);
        },
        nullptr, nullptr);
}

void GstAudioPlayer::makePipeline() {
    if (m_playbin) return;
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    m_playbin = makeElement("playbin");
    if (!m_playbin) throw PlaybackError{QStringLiteral("no playbin")};
    gst_object_ref_sink(m_playbin);
    gst_util_set_object_arg(G_OBJECT(m_playbin), "flags", "audio+soft-volume");
    if (GstElement* tempo = makeElement("scaletempo"))
        g_object_set(m_playbin, "audio-filter", tempo, nullptr);
    else
        qCWarning(lcMedia, "scaletempo is missing: faster speeds change the pitch");
    if (m_sinkMaker) {
        if (GstElement* sink = m_sinkMaker()) g_object_set(m_playbin, "audio-sink", sink, nullptr);
    }
    g_object_set(m_playbin, "volume", m_volume, nullptr);
    GstBus* bus = gst_element_get_bus(m_playbin);
    gst_bus_set_sync_handler(bus, &onBusMessage, new RelayPtr(m_relay),
                             [](gpointer data) { delete static_cast<RelayPtr*>(data); });
    gst_object_unref(bus);
}

int GstAudioPlayer::currentRun() const {
    return m_relay->run.load();
}

void GstAudioPlayer::setSource(const QUrl& source) {
    rewind();
    m_source = source;
    m_lastPosition = 0;
    if (m_duration != 0) {
        m_duration = 0;
        Q_EMIT durationChanged(0);
    }
    setState(State::Stopped);
}

// A pipeline that is ready, such as a paused one, goes straight to PLAYING, and a stopped one is
// prerolled first. A second call during a start rewinds, which makes the waiting call raise
// "stopped while starting".
QCoro::Task<> GstAudioPlayer::play() {
    if (m_source.isEmpty() || !m_source.isValid()) throw PlaybackError{QStringLiteral("no playable source")};
    makePipeline();
    QPointer<GstAudioPlayer> self(this);
    if (!m_ready) {
        rewind();
        const int run = currentRun();
        m_error.clear();
        g_object_set(m_playbin, "uri", m_source.toEncoded().constData(), nullptr);
        // Prerolled in PAUSED first, so that the speed and a seek apply before the first sound.
        gst_element_set_state(m_playbin, GST_STATE_PAUSED);
        // Messages are delivered by the event loop, which runs again only once this coroutine
        // suspends, so none can slip in between the state change and the wait. rewind() emits
        // settled too, so a wake-up alone does not mean the source is ready.
        while (!m_ready && m_error.isEmpty()) {
            const auto woke = co_await awaitSignal(this, &GstAudioPlayer::settled,
                                                   std::chrono::milliseconds(kStartLimitMs));
            if (woke.gone() || !self) throw PlaybackError{QStringLiteral("player gone")};
            // The rewind that moved the count has already reset the pipeline, possibly for a newer
            // start; another rewind here would end that one.
            if (run != currentRun()) throw PlaybackError{QStringLiteral("stopped while starting")};
            if (!woke.fired()) {
                rewind();
                throw PlaybackError{QStringLiteral("start timed out")};
            }
        }
        if (!m_error.isEmpty()) {
            const QString error = m_error;
            rewind();
            throw PlaybackError{error};
        }
        readDuration();
        // A seek carries the speed as well, so one call covers both: at a rate of 1.5 without a
        // pending seek it goes to 0 at 1.5×. At rate 1 without a pending seek none is needed.
        if (m_pendingSeek || m_rate != 1) seekTo(m_pendingSeek.value_or(0));
        m_pendingSeek.reset();
    }
    if (gst_element_set_state(m_playbin, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        rewind();
        throw PlaybackError{QStringLiteral("the output did not start")};
    }
    setState(State::Playing);
    m_ticker.start();
    reportPosition();
}

void GstAudioPlayer::pause() {
    if (!m_ready || m_state != State::Playing) return;
    gst_element_set_state(m_playbin, GST_STATE_PAUSED);
    m_ticker.stop();
    // Reported while the state is still Playing, since reportPosition() otherwise skips an
    // unchanged value.
    reportPosition();
    setState(State::Paused);
}

void GstAudioPlayer::resume() {
    if (m_state == State::Playing) return;
    if (m_ready) {
        gst_element_set_state(m_playbin, GST_STATE_PLAYING);
        m_ticker.start();
        setState(State::Playing);
        return;
    }
    if (m_source.isEmpty()) return;
    // Stopped or ended: starts over, as a play would.
    QPointer<GstAudioPlayer> self(this);
    fireAndForget([self]() -> QCoro::Task<> {
        if (!self) co_return;
        try {
            co_await self->play();
        } catch (const PlaybackError& e) {
            if (self) Q_EMIT self->failed(e.message);
        }
    });
}

QCoro::Task<> GstAudioPlayer::stop() {
    rewind();
    m_pendingSeek.reset();
    if (m_lastPosition != 0) {
        m_lastPosition = 0;
        Q_EMIT positionChanged(0);
    }
    setState(State::Stopped);
    co_return;
}

void GstAudioPlayer::rewind() {
    m_ticker.stop();
    m_ready = false;
    // Going back to READY loses the rate given by the last seek, so the next start must apply it
    // again.
    m_appliedRate = 1;
    // READY joins the streaming threads: no message of the old run is posted after the count moves on.
    if (m_playbin) gst_element_set_state(m_playbin, GST_STATE_READY);
    ++m_relay->run;
    // A start waiting for this run learns it ended.
    Q_EMIT settled();
}

void GstAudioPlayer::seek(qint64 ms) {
    ms = std::max<qint64>(0, ms);
    if (!m_ready) {
        m_pendingSeek = ms;
        return;
    }
    seekTo(ms);
    m_lastPosition = ms;
    Q_EMIT positionChanged(ms);
}

void GstAudioPlayer::setRate(double rate) {
    m_rate = std::clamp(rate, 0.25, 4.0);
    // In a ready run m_appliedRate changes only when the pipeline accepts a seek, so setting the
    // same speed again retries a refused one. A request for 5 has become 4 by here.
    if (!m_ready || m_rate == m_appliedRate) return;
    seekTo(position());
}

void GstAudioPlayer::seekTo(qint64 ms) {
    // The rate travels with a flushing seek; scaletempo takes it over, so the output still plays at 1×.
    const auto flags = GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (gst_element_seek(m_playbin, m_rate, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, ms * GST_MSECOND,
                         GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE))
        m_appliedRate = m_rate;
}

void GstAudioPlayer::setVolume(double volume) {
    m_volume = std::clamp(volume, 0.0, 1.0);
    if (m_playbin) g_object_set(m_playbin, "volume", m_volume, nullptr);
}

void GstAudioPlayer::setLooping(bool looping) {
    m_looping = looping;
}

qint64 GstAudioPlayer::position() const {
    gint64 at = 0;
    // The query can fail; the answer is then the pending seek or the last known position.
    if (m_ready && gst_element_query_position(m_playbin, GST_FORMAT_TIME, &at) && at >= 0)
        return at / GST_MSECOND;
    return m_pendingSeek.value_or(m_lastPosition);
}

void GstAudioPlayer::readDuration() {
    gint64 length = 0;
    // The length may still be unknown after the preroll; the old value then stays, and a later
    // Duration message tries again.
    if (!m_playbin || !gst_element_query_duration(m_playbin, GST_FORMAT_TIME, &length) || length <= 0) return;
    const qint64 ms = length / GST_MSECOND;
    if (ms == m_duration) return;
    m_duration = ms;
    Q_EMIT durationChanged(ms);
}

void GstAudioPlayer::reportPosition() {
    const qint64 at = position();
    if (at == m_lastPosition && m_state != State::Playing) return;
    m_lastPosition = at;
    Q_EMIT positionChanged(at);
}

void GstAudioPlayer::onMessage(int run, Message kind, const QString& text) {
    if (run != currentRun()) return; // a message of an earlier run
    switch (kind) {
    case Message::Ready:
        m_ready = true;
        readDuration();
        Q_EMIT settled();
        break;
    case Message::Duration:
        readDuration();
        break;
    case Message::End:
        onEnd();
        break;
    case Message::Error:
        onFailure(text);
        break;
    }
}

void GstAudioPlayer::onEnd() {
    // A looping sound stays in its run: the flushing seek clears the end of stream and the
    // pipeline plays on, without an ended signal or a state change.
    if (m_looping && m_ready) {
        seekTo(0);
        m_lastPosition = 0;
        Q_EMIT positionChanged(0);
        return;
    }
    // The last tick may lie short of the end, so the full length is reported here; position()
    // keeps answering with it after the rewind.
    if (m_duration > 0) {
        m_lastPosition = m_duration;
        Q_EMIT positionChanged(m_duration);
    }
    QPointer<GstAudioPlayer> self(this);
    rewind();
    setState(State::Stopped);
    if (self) Q_EMIT ended();
}

void GstAudioPlayer::onFailure(const QString& text) {
    if (!m_ready) {
        // A start is waiting: it raises the failure.
        m_error = text;
        Q_EMIT settled();
        return;
    }
    qCWarning(lcMedia, "voice playback failed: %s", qUtf8Printable(text));
    rewind();
    setState(State::Stopped);
    Q_EMIT failed(text);
}

void GstAudioPlayer::setState(State state) {
    if (state == m_state) return;
    m_state = state;
    Q_EMIT stateChanged(state);
}
