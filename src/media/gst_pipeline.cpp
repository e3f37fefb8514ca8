#include "media/gst_pipeline.h"
#include "media/audio_player.h"

#include <QCoroSignal>
#include <QPointer>

#include <gst/gst.h>

#include <chrono>

bool gstElementExists(const char* name) {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
    GstElementFactory* factory = gst_element_factory_find(name);
    if (!factory) return false;
    gst_object_unref(factory);
    return true;
}

namespace {
// On a GStreamer thread: only hand over, never touch the object's state here.
GstBusSyncReply onBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<MediaPipeline*>(data);
    const GstMessageType type = GST_MESSAGE_TYPE(message);
    if (type == GST_MESSAGE_EOS || type == GST_MESSAGE_ERROR) {
        QString text;
        if (type == GST_MESSAGE_ERROR) {
            GError* error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            text = error ? QString::fromUtf8(error->message) : QStringLiteral("pipeline error");
            if (error) g_error_free(error);
        }
        const int run = self->currentRun();
        const bool eos = type == GST_MESSAGE_EOS;
        QMetaObject::invokeMethod(
            self, [self, run, eos, text] { self->deliver(run, eos, text); }, Qt::QueuedConnection);
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}
} // namespace

MediaPipeline::MediaPipeline(const QString& description, QObject* parent)
    : QObject(parent) {
    gst_init(nullptr, nullptr);
    GError* error = nullptr;
    m_pipeline = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error || !m_pipeline) {
        const QString text = error ? QString::fromUtf8(error->message) : QStringLiteral("no pipeline");
        if (error) g_error_free(error);
        if (m_pipeline) gst_object_unref(m_pipeline);
        m_pipeline = nullptr;
        throw PlaybackError{text};
    }
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, &onBusMessage, this, nullptr);
    gst_object_unref(bus);
}

MediaPipeline::~MediaPipeline() {
    if (!m_pipeline) return;
    // No message may reach this object once it is going.
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    gst_object_unref(m_pipeline);
}

GstElement* MediaPipeline::byName(const char* name) const {
    return gst_bin_get_by_name(GST_BIN(m_pipeline), name);
}

bool MediaPipeline::play() {
    ++m_run;
    m_running = gst_element_set_state(m_pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
    return m_running;
}

void MediaPipeline::deliver(int run, bool eos, const QString& error) {
    if (run != m_run) return; // a message of an earlier run
    if (eos)
        Q_EMIT endOfStream();
    else
        Q_EMIT failed(error);
}

QCoro::Task<bool> MediaPipeline::stop(int limitMs) {
    QPointer<MediaPipeline> self(this);
    if (!m_running) co_return false;
    m_running = false;
    gst_element_send_event(m_pipeline, gst_event_new_eos());
    const auto eos = co_await qCoro(this, &MediaPipeline::endOfStream, std::chrono::milliseconds(limitMs));
    if (!self) co_return false;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    ++m_run;
    co_return eos.has_value();
}
