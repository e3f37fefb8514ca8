/*
 * Runs a GStreamer pipeline for the UI thread and reports how its run ends. Bus messages are
 * caught on GStreamer's threads by a sync handler and passed on through the shared relay by a
 * queued call that carries the run number; deliver() and deliverElement() drop what belongs to an
 * earlier run. stop() ends a run with an EOS and keeps the pipeline for another play(), whereas
 * halt(), haltAside() and the destructor give it up for good. runToEnd() waits on the relay
 * directly and so needs no event loop.
 */
#include "media/gst_pipeline.h"

#include "core/signal_wait.h"

#include <QCoroTimer>
#include <QElapsedTimer>

#include <QHash>
#include <QPointer>

#include <gst/gst.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

bool gstElementExists(const char* name) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory) return false;
    gst_object_unref(factory);
    return true;
}

struct MediaPipeline::Relay {
    std::mutex lock;
    // Cleared under the lock before the owner goes: a handler holding the lock sees a live owner.
    MediaPipeline* owner = nullptr;
    std::atomic<int> run{0};
    QHash<QString, ElementReader> readers;
    // For runToEnd, which waits without an event loop.
    std::condition_variable ended;
    // Guarded by the lock together with eos and error, and reset by play(): runToEnd() waits for
    // it, and stop() reads it to learn whether an EOS still needs sending.
    bool done = false;
    bool eos = false;
    QString error;

    // On a GStreamer thread: only hand over, never touch the owner's state here.
    void onEnd(bool gotEos, const QString& text) {
        const int at = run.load();
        {
            std::lock_guard<std::mutex> guard(lock);
            done = true;
            eos = gotEos;
            error = text;
            if (MediaPipeline* to = owner)
                QMetaObject::invokeMethod(
                    to, [to, at, gotEos, text] { to->deliver(at, gotEos, text); }, Qt::QueuedConnection);
        }
        ended.notify_all();
    }

    // The structure belongs to the message, which is released at the end of the bus handler, so
    // the reader makes a value of it here. It runs with the lock held: a reader that called
    // readElementMessages() would wait for itself.
    void onElement(const GstStructure* s) {
        const QString name = QString::fromUtf8(gst_structure_get_name(s));
        const int at = run.load();
        std::lock_guard<std::mutex> guard(lock);
        MediaPipeline* to = owner;
        const auto reader = readers.constFind(name);
        if (!to || reader == readers.constEnd()) return;
        const QVariant value = (*reader)(s);
        if (!value.isValid()) return;
        QMetaObject::invokeMethod(
            to, [to, at, name, value] { to->deliverElement(at, name, value); }, Qt::QueuedConnection);
    }
};

namespace {

using PipelineRelayPtr = std::shared_ptr<MediaPipeline::Relay>;

GstBusSyncReply onPipelineBusMessage(GstBus*, GstMessage* message, gpointer data) {
    MediaPipeline::Relay& relay = **static_cast<PipelineRelayPtr*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
        relay.onEnd(true, {});
        break;
    case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("pipeline error");
        if (error) g_error_free(error);
        relay.onEnd(false, text);
        break;
    }
    case GST_MESSAGE_ELEMENT:
        if (const GstStructure* s = gst_message_get_structure(message)) relay.onElement(s);
        break;
    default:
        break;
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

// The EOS goes to each source, not to the pipeline: sending it to the pipeline holds the pipeline's state
// lock while the source waits for its streaming thread, and that thread may wait for a state change to
// PLAYING still under way, which needs the same lock.
void sendEndOfStream(GstElement* pipeline) {
    // A description of a single element parses to that element, not to a bin, so it gets the event
    // itself.
    if (!GST_IS_BIN(pipeline)) {
        gst_element_send_event(pipeline, gst_event_new_eos());
        return;
    }
    GstIterator* sources = gst_bin_iterate_sources(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    bool sent = false;
    while (gst_iterator_next(sources, &item) == GST_ITERATOR_OK) {
        gst_element_send_event(GST_ELEMENT(g_value_get_object(&item)), gst_event_new_eos());
        sent = true;
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(sources);
    if (!sent) gst_element_send_event(pipeline, gst_event_new_eos());
}

} // namespace

MediaPipeline::MediaPipeline(const QString& description, QObject* parent)
    : QObject(parent) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    GError* error = nullptr;
    m_pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    // gst_parse_launch can return a pipeline and an error together, and that counts as a failure
    // here. The destructor does not run after a throw from the constructor, so a part-built
    // pipeline has to be released on the spot.
    if (error || !m_pipeline) {
        const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("no pipeline");
        if (error) g_error_free(error);
        if (m_pipeline) gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        throw PipelineError{text};
    }
    attach();
}

MediaPipeline::MediaPipeline(GstElement* pipeline, QObject* parent)
    : QObject(parent)
    , m_pipeline(pipeline) {
    if (!m_pipeline) throw PipelineError{QStringLiteral("no pipeline")};
    attach();
}

MediaPipeline::~MediaPipeline() {
    release(false);
}

void MediaPipeline::attach() {
    m_relay = std::make_shared<Relay>();
    m_relay->owner = this;
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, &onPipelineBusMessage, new PipelineRelayPtr(m_relay),
                             [](gpointer data) { delete static_cast<PipelineRelayPtr*>(data); });
    gst_object_unref(bus);
}

GstElement* MediaPipeline::byName(const char* name) const {
    return m_pipeline ? gst_bin_get_by_name(GST_BIN(m_pipeline), name) : nullptr;
}

bool MediaPipeline::setText(const char* element, const char* property, const QString& value) {
    GstElement* target = byName(element);
    if (!target) return false;
    // Passed as a C string through varargs, so the property must be of string type.
    g_object_set(target, property, value.toUtf8().constData(), nullptr);
    gst_object_unref(target);
    return true;
}

void MediaPipeline::readElementMessages(const QString& name, ElementReader reader) {
    std::lock_guard<std::mutex> guard(m_relay->lock);
    m_relay->readers.insert(name, std::move(reader));
}

int MediaPipeline::currentRun() const {
    return m_relay->run.load();
}

bool MediaPipeline::play() {
    if (!m_pipeline) return false;
    {
        std::lock_guard<std::mutex> guard(m_relay->lock);
        m_relay->done = m_relay->eos = false;
        m_relay->error.clear();
    }
    // Counted up before the state change, so messages from the very start of the run already carry
    // the new number.
    ++m_relay->run;
    m_paused = false;
    // A change still under way counts as started; only an outright failure gives false.
    m_running = gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    return m_running;
}

// The run count stays as it is, so messages posted before a pause are still delivered. A refused
// change leaves m_paused untouched.
bool MediaPipeline::setPaused(bool paused) {
    if (!m_pipeline) return false;
    if (gst_element_set_state(m_pipeline, paused ? GST_STATE_PAUSED : GST_STATE_PLAYING) ==
        GST_STATE_CHANGE_FAILURE)
        return false;
    m_paused = paused;
    return true;
}

void MediaPipeline::deliver(int run, bool eos, const QString& error) {
    if (run != currentRun()) return; // a message of an earlier run
    QPointer<MediaPipeline> self(this);
    if (eos)
        Q_EMIT endOfStream();
    else
        Q_EMIT failed(error);
    // A receiver may have halted the pipeline, which ended the run already.
    if (self && run == currentRun()) Q_EMIT runEnded();
}

void MediaPipeline::deliverElement(int run, const QString& name, const QVariant& value) {
    if (run != currentRun()) return;
    Q_EMIT elementMessage(name, value);
}

QCoro::Task<bool> MediaPipeline::stop(int limitMs) {
    if (!m_running || !m_pipeline) co_return false;
    // Cleared before the first wait, so a second stop() during it returns false at once.
    m_running = false;
    // A paused live source would never pass the end of stream on.
    if (m_paused) setPaused(false);
    bool eos = false;
    // deliver() emits endOfStream before runEnded, so eos is set by the time the wait below ends;
    // after an error or a timeout without an EOS it stays false.
    const QMetaObject::Connection heard =
        connect(this, &MediaPipeline::endOfStream, this, [&eos] { eos = true; });
    bool finished = false;
    {
        std::lock_guard<std::mutex> guard(m_relay->lock);
        finished = m_relay->done;
    }
    if (!finished) {
        sendEndOfStream(m_pipeline);
        const auto ended =
            co_await awaitSignal(this, &MediaPipeline::runEnded, std::chrono::milliseconds(limitMs));
        if (ended.gone()) co_return false;
    } else {
        // The run has ended already (an error may have cut the way to playing short, and an EOS would then
        // wait for ever on a sink that never plays): its message is on its way.
        const auto ended = co_await awaitSignal(this, &MediaPipeline::runEnded,
                                                std::chrono::milliseconds(std::min(limitMs, 2000)));
        if (ended.gone()) co_return false;
    }
    disconnect(heard);
    // A receiver may have halted the pipeline during the wait, which leaves nothing to set to
    // NULL.
    if (m_pipeline) gst_element_set_state(m_pipeline, GST_STATE_NULL);
    ++m_relay->run;
    co_return eos;
}

void MediaPipeline::halt() {
    if (!m_pipeline) return;
    release(false);
    Q_EMIT runEnded();
}

void MediaPipeline::haltAside() {
    if (!m_pipeline) return;
    release(true);
    Q_EMIT runEnded();
}

void MediaPipeline::release(bool aside) {
    if (!m_pipeline) return;
    {
        // The lock is given back before the change to NULL below: that change joins the streaming
        // threads, and one of them may be waiting for this lock in a handler, so holding it would
        // block both for ever.
        std::lock_guard<std::mutex> guard(m_relay->lock);
        m_relay->owner = nullptr;
    }
    ++m_relay->run;
    m_running = m_paused = false;
    GstElement* pipeline = std::exchange(m_pipeline, nullptr);
    if (!aside) {
        // NULL joins the streaming threads.
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        return;
    }
    gst_element_call_async(
        pipeline,
        [](GstElement* element, gpointer) {
            gst_element_set_state(element, GST_STATE_NULL);
            gst_object_unref(element);
        },
        nullptr, nullptr);
}

bool MediaPipeline::runToEnd(int limitMs, QString* error) {
    if (!play()) {
        if (error) *error = QStringLiteral("the pipeline did not start");
        halt();
        return false;
    }
    bool eos = false;
    {
        std::unique_lock<std::mutex> guard(m_relay->lock);
        // The predicate is checked before sleeping, so an end that came before the wait began is
        // not missed. With a limit of 5000 and no end within 5 s it gives false, and the error
        // reads "timed out".
        const bool done = m_relay->ended.wait_for(guard, std::chrono::milliseconds(limitMs),
                                                  [this] { return m_relay->done; });
        eos = done && m_relay->eos;
        if (error) *error = done ? m_relay->error : QStringLiteral("timed out");
    }
    // Moves the run count on, so a deliver() still queued for this run is dropped later; runEnded
    // still comes, from halt() itself.
    halt();
    return eos;
}
