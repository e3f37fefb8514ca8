/*
 * Runs a camera through GStreamer for preview and recording, and lists the cameras that can be
 * opened. Each preview or recording gets a pipeline of its own: startPipeline builds it around an
 * input-selector, and teardown ends it. Pictures arrive on a streaming thread, are copied there
 * and queued to deliverFrame, which drops those whose run number is out of date. initialize()
 * starts the preview, startRecording() replaces that pipeline with one that also writes the file,
 * and stopRecording() finishes the file before tearing down. setCamera() swaps the source inside
 * the running pipeline, so a recording continues in the same file.
 */
#include "media/camera_recorder.h"
#include "media/gst_pipeline.h"
#include "media/test_sources.h"

#include "core/attempt.h"
#include "core/io/local_files_io.h"
#include "core/logging.h"
#include "core/platform.h"
#include "core/signal_wait.h"
#include "media/devices.h"

#include <QPointer>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>

namespace {

// How long a preview start waits for its first picture; a recording start does not wait.
constexpr int kStartLimitMs = 5000;

// Ties a preview sink to the recorder and to the run it was created for. The sink owns it and
// deletes it through the destroy callback given with the callbacks.
struct Tag {
    CameraRecorder* recorder;
    int run;
};

// On the sink's streaming thread: copy the picture and hand it over.
GstFlowReturn onPreviewSample(GstAppSink* sink, gpointer data) {
    const auto* tag = static_cast<const Tag*>(data);
    GstSample* sample = gst_app_sink_pull_sample(sink);
    // A null sample means end of stream or a stopped sink, which is no error for the stream.
    if (!sample) return GST_FLOW_OK;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    // The size stays 0 when the caps are missing or lack a field, and the check below then skips
    // the picture.
    int width = 0, height = 0;
    if (caps) {
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(s, "width", &width);
        gst_structure_get_int(s, "height", &height);
    }
    GstMapInfo map;
    if (buffer && width > 0 && height > 0 && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        // A buffer shorter than its caps promise is skipped instead of being read past its end. At
        // 640×480 with 4 bytes per pixel it must hold 1,228,800 bytes.
        if (map.size >= gsize(width) * gsize(height) * 4) {
            // The QImage constructor only wraps the mapped memory, which is unmapped below; copy()
            // gives the picture storage of its own.
            const QImage image = QImage(map.data, width, height, width * 4, QImage::Format_RGB32).copy();
            CameraRecorder* recorder = tag->recorder;
            const int run = tag->run;
            // Queued with the recorder as context, so the call runs on the recorder's thread and
            // is dropped if the recorder is destroyed first. The run is captured by value because
            // the tag can be deleted before the call runs.
            QMetaObject::invokeMethod(
                recorder, [recorder, run, image] { recorder->deliverFrame(run, image); },
                Qt::QueuedConnection);
        }
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// The first installed encoder wins, voaacenc before avenc_aac. Null makes startPipeline refuse to
// record.
const char* aacEncoder() {
    for (const char* name : {"voaacenc", "avenc_aac"})
        if (gstElementExists(name)) return name;
    return nullptr;
}

// The device's zoom control; false when it has none.
bool queryZoom(const QString& device, int& minimum, int& maximum) {
    // Only device paths have a V4L2 control to ask; test cameras such as test:0 end here and get
    // no zoom.
    if (!device.startsWith(QLatin1String("/dev/"))) return false;
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return false;
    v4l2_queryctrl query{};
    query.id = V4L2_CID_ZOOM_ABSOLUTE;
    // A control the driver lists but marks as disabled counts as no zoom.
    const bool ok = ::ioctl(fd, VIDIOC_QUERYCTRL, &query) == 0 && !(query.flags & V4L2_CTRL_FLAG_DISABLED);
    ::close(fd);
    if (!ok) return false;
    minimum = query.minimum;
    maximum = query.maximum;
    return true;
}

bool writeZoom(const QString& device, int value) {
    if (!device.startsWith(QLatin1String("/dev/"))) return false;
    // Opens a descriptor of its own next to the pipeline's; V4L2 allows controls to be changed
    // this way while another descriptor streams.
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NONBLOCK);
    if (fd < 0) return false;
    v4l2_control control{};
    control.id = V4L2_CID_ZOOM_ABSOLUTE;
    control.value = value;
    const bool ok = ::ioctl(fd, VIDIOC_S_CTRL, &control) == 0;
    ::close(fd);
    return ok;
}

} // namespace

CameraRecorder::CameraRecorder(CameraInfo camera, Options options, QObject* parent)
    : CameraController(parent)
    , m_camera(std::move(camera))
    , m_options(std::move(options)) {
    // gst_init is needed before any element is made, and may have been done elsewhere in the
    // process.
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

CameraRecorder::~CameraRecorder() {
    teardown();
}

// ---------------------------------------------------------------- the pipeline

// A bin that gives the camera's picture at the recording size and rate.
GstElement* CameraRecorder::makeSource(const CameraInfo& camera) const {
    // Caps at the end of a description need an element of their own.
    const QString shape =
        QStringLiteral("videoconvert ! videoscale ! videorate ! capsfilter caps=\"video/x-raw,"
                       "width=%1,height=%2,framerate=%3/1,pixel-aspect-ratio=1/1\"")
            .arg(kWidth)
            .arg(kHeight)
            .arg(kFps);
    GError* error = nullptr;
    if (isTestCamera(camera.id)) {
        const QString description = testsources::cameraSource(camera.id) + QStringLiteral(" ! ") + shape;
        // TRUE exposes the unlinked end of the chain as a ghost pad named src, the name
        // setCamera() looks up.
        GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &error);
        // The parser can return a partly built bin together with an error, so both are freed.
        if (error) {
            g_error_free(error);
            if (bin) gst_object_unref(bin);
            return nullptr;
        }
        return bin;
    }
    GstElement* device = MediaDevices::createElement(QStringLiteral("videoinput"), camera.id);
    if (!device) return nullptr;
    GstElement* tail = gst_parse_bin_from_description(shape.toUtf8().constData(), TRUE, &error);
    if (error || !tail) {
        if (error) g_error_free(error);
        if (tail) gst_object_unref(tail);
        gst_object_unref(device);
        return nullptr;
    }
    GstElement* bin = gst_bin_new(nullptr);
    // The bin takes over both elements; from here on, freeing the bin frees them.
    gst_bin_add_many(GST_BIN(bin), device, tail, nullptr);
    gst_element_link(device, tail);
    GstPad* out = gst_element_get_static_pad(tail, "src");
    // The ghost pad makes the tail's output the bin's own, so real and test cameras link alike. It
    // keeps its own reference to the target, hence the unref below.
    gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
    gst_object_unref(out);
    return bin;
}

QString CameraRecorder::audioDescription() const {
    // An explicit source wins over everything. The tone needs a missing microphone together with a
    // test camera or the TEST_SOURCES flag; in the remaining cases pulsesrc records the default
    // input.
    if (!m_options.audioSource.isEmpty()) return m_options.audioSource;
    const bool noMicrophone =
        MediaDevices::ofKind(MediaDevices::enumerate(), QStringLiteral("audioinput")).isEmpty();
    if ((isTestCamera(m_camera.id) || diagFlag(QStringLiteral("TEST_SOURCES"))) && noMicrophone)
        return QString::fromLatin1(testsources::kTone);
    return QStringLiteral("pulsesrc");
}

QCoro::Task<> CameraRecorder::startPipeline(bool record) {
    // The selector lets setCamera() change the input later, and the tee feeds the preview and,
    // when recording, the encoder. The leaky queue and the dropping appsink discard old pictures,
    // so a slow preview does not hold up the recording branch.
    QString description = QStringLiteral(
        "input-selector name=sel ! tee name=t "
        "t. ! queue leaky=downstream max-size-buffers=2 ! videoconvert ! video/x-raw,format=BGRx ! "
        "appsink name=preview sync=false max-buffers=2 drop=true");
    if (record) {
        const char* aac = aacEncoder();
        // Checked before anything is built, so a missing plugin is reported as such and not as a
        // parse error.
        if (!aac || !gstElementExists("openh264enc") || !gstElementExists("mp4mux"))
            throw CameraError{QStringLiteral("no encoder")};
        // The file's location is set on the sink afterwards, never spliced into the description.
        description += QStringLiteral(" t. ! queue ! videoconvert ! video/x-raw,format=I420 ! "
                                      "openh264enc bitrate=%1 ! h264parse ! queue ! "
                                      "mp4mux name=mux faststart=true ! filesink name=sink "
                                      "%2 ! audioconvert ! audioresample ! %3 bitrate=%4 ! aacparse ! "
                                      "queue ! mux.")
                           .arg(kVideoBitRate)
                           .arg(audioDescription())
                           .arg(QLatin1String(aac))
                           .arg(kAudioBitRate);
    }
    // Held by the unique_ptr until the source is linked, so the throws before release() free the
    // pipeline.
    std::unique_ptr<MediaPipeline> made;
    try {
        made = std::make_unique<MediaPipeline>(description);
    } catch (const PipelineError& e) {
        // Callers of the controller expect CameraError, so the pipeline's own error type is
        // translated.
        throw CameraError{e.message};
    }
    GstElement* pipeline = made->element();
    GstElement* source = makeSource(m_camera);
    GstElement* selector = made->byName("sel");
    if (!source || !gst_bin_add(GST_BIN(pipeline), source) || !gst_element_link(source, selector)) {
        gst_object_unref(selector);
        throw CameraError{QStringLiteral("camera unavailable")};
    }
    gst_object_unref(selector);
    if (record) made->setText("sink", "location", m_path);

    // Ownership passes to the Qt parent here; after this, a failure has to go through teardown().
    m_pipeline = made.release();
    m_pipeline->setParent(this);
    m_source = source;
    // A new number for each pipeline. If the preview is run 1, its teardown makes it 2 and the
    // recording starts as 3, so a preview picture still queued with 1 is ignored.
    ++m_run;
    connect(m_pipeline, &MediaPipeline::failed, this, &CameraRecorder::onFailed);
    connect(m_pipeline, &MediaPipeline::endOfStream, this, [this] { Q_EMIT ended(true); });
    GstElement* preview = m_pipeline->byName("preview");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = &onPreviewSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(preview), &callbacks, new Tag{this, m_run},
                               [](gpointer tag) { delete static_cast<Tag*>(tag); });
    gst_object_unref(preview);

    if (!m_pipeline->play()) {
        teardown();
        throw CameraError{QStringLiteral("the camera did not start")};
    }
    // The recording's clock starts with its file: no wait for the first picture, which can come a few
    // hundred milliseconds later (the camera was proven by the preview already).
    if (record) co_return;
    // A source that fails a little later says so on the bus; the first picture says it runs.
    m_awaitingFrame = true;
    // The flag is set before waiting, and pictures arrive as queued calls on this thread, so none
    // can slip in between.
    const auto first =
        co_await awaitSignal(this, &CameraRecorder::firstFrame, std::chrono::milliseconds(kStartLimitMs));
    // The recorder was destroyed during the wait, so no member may be read any more.
    if (first.gone()) co_return;
    // deliverFrame clears the flag before it emits firstFrame, while a timeout or onFailed leaves
    // it set. That tells a real picture from the other ways of waking up.
    const bool gotFrame = !m_awaitingFrame;
    m_awaitingFrame = false;
    // After onFailed the pipeline is already gone and teardown() does nothing; after a timeout
    // this call stops it.
    if (!m_pipeline || !gotFrame) {
        qCWarning(lcMedia, "camera recorder: no picture from %s", qUtf8Printable(m_camera.id));
        teardown();
        throw CameraError{QStringLiteral("the camera failed")};
    }
}

void CameraRecorder::teardown() {
    // Makes repeated calls harmless, which the destructor, release() and the failure paths rely
    // on.
    if (!m_pipeline) return;
    // Pictures already queued carry the old number and are dropped by deliverFrame.
    ++m_run;
    MediaPipeline* pipeline = std::exchange(m_pipeline, nullptr);
    // Stopping may still produce signals; they must not reach onFailed or emit ended() for a
    // pipeline that was ended on purpose.
    QObject::disconnect(pipeline, nullptr, this, nullptr);
    // NULL first: it joins the streaming threads, so no preview callback runs once its tag goes.
    pipeline->halt();
    // It may be the one delivering right now.
    pipeline->deleteLater();
    // The source bin belonged to that pipeline, so the pointer must not outlive it.
    m_source = nullptr;
}

// ---------------------------------------------------------------- the controller's steps

QCoro::Task<> CameraRecorder::initialize() {
    // Allows a second call, which restarts the preview from scratch.
    teardown();
    readZoomRange();
    co_await startPipeline(false);
}

void CameraRecorder::readZoomRange() {
    // The range 1 to 1 with base 0 stands for no zoom and stays in place when the query fails.
    m_zoomMin = m_zoomMax = 1;
    m_zoomBase = 0;
    int minimum = 0, maximum = 0;
    // The minimum is used as a divisor and as the value for zoom 1, so it has to be positive, with
    // a maximum above it.
    if (!queryZoom(m_camera.id, minimum, maximum) || minimum <= 0 || maximum <= minimum) return;
    m_zoomBase = minimum;
    // A device range of 100 to 400 gives a maximum of 4.0, and setZoom(2.5) then writes 250.
    m_zoomMax = double(maximum) / minimum;
}

double CameraRecorder::minZoom() {
    return m_zoomMin;
}

double CameraRecorder::maxZoom() {
    return m_zoomMax;
}

QCoro::Task<> CameraRecorder::setZoom(double level) {
    // Without a zoom control the request is ignored rather than raised as an error.
    if (m_zoomBase <= 0) co_return;
    if (!writeZoom(m_camera.id, int(std::lround(level * m_zoomBase))))
        throw CameraError{QStringLiteral("zoom refused")};
}

QCoro::Task<> CameraRecorder::startRecording(QString path) {
    QPointer<CameraRecorder> self(this);
    if (path.isEmpty()) throw CameraError{QStringLiteral("no file path")};
    // The preview pipeline makes way for one that also records.
    teardown();
    m_path = path;
    // The outcome is caught so that the file can be deleted before the error goes on to the
    // caller. No pipeline is left after a failure, so a preview needs initialize() again.
    const Outcome<void> started = co_await attempt(startPipeline(true), lcMedia);
    if (!started) {
        deleteLocal(path);
        std::rethrow_exception(started.failure());
    }
    if (!self) co_return;
    m_recording = true;
}

QCoro::Task<std::optional<QString>> CameraRecorder::stopRecording() {
    QPointer<CameraRecorder> self(this);
    // Without a running recording there is no file to answer with.
    if (!m_pipeline || !m_recording) co_return std::nullopt;
    // Copied because m_path belongs to the recorder, which may be gone after the wait.
    const QString path = m_path;
    QPointer<MediaPipeline> pipeline(m_pipeline);
    // mp4mux completes its index at end of stream, so this has to come before teardown(), which
    // halts the pipeline at once.
    co_await pipeline->stop(kStopLimitMs);
    if (!self) co_return std::nullopt;
    teardown();
    m_recording = false;
    co_return path;
}

QCoro::Task<> CameraRecorder::pauseRecording() {
    // A pipeline that only previews cannot be paused through here.
    if (!m_pipeline || !m_recording) throw CameraError{QStringLiteral("not recording")};
    if (!m_pipeline->setPaused(true)) throw CameraError{QStringLiteral("pause failed")};
    co_return;
}

QCoro::Task<> CameraRecorder::resumeRecording() {
    if (!m_pipeline || !m_recording) throw CameraError{QStringLiteral("not recording")};
    if (!m_pipeline->setPaused(false)) throw CameraError{QStringLiteral("resume failed")};
    co_return;
}

// The new camera joins the selector, takes over, and the old one leaves; the file goes on.
QCoro::Task<> CameraRecorder::setCamera(CameraInfo camera) {
    // Nothing runs yet, so the camera is just remembered for the next start.
    if (!m_pipeline) {
        m_camera = std::move(camera);
        co_return;
    }
    // Built before the running camera is touched: if it fails, the old one carries on.
    GstElement* source = makeSource(camera);
    if (!source) throw CameraError{QStringLiteral("camera unavailable")};
    GstElement* bin = m_pipeline->element();
    GstElement* selector = m_pipeline->byName("sel");
    GstPad* oldPad = nullptr;
    if (m_source) {
        GstPad* out = gst_element_get_static_pad(m_source, "src");
        // The old selector pad is found through its link, so it must be fetched while the old
        // source is still connected.
        oldPad = gst_pad_get_peer(out);
        gst_object_unref(out);
    }
    gst_bin_add(GST_BIN(bin), source);
    GstPad* newPad = gst_element_request_pad_simple(selector, "sink_%u");
    GstPad* out = gst_element_get_static_pad(source, "src");
    const bool linked = newPad && gst_pad_link(out, newPad) == GST_PAD_LINK_OK;
    gst_object_unref(out);
    // An element added to a running pipeline does not follow its state by itself. On failure the
    // new source is set to NULL before removal, since GStreamer elements must not be freed while
    // active, and its selector pad is given back.
    if (!linked || !gst_element_sync_state_with_parent(source)) {
        gst_element_set_state(source, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(bin), source);
        if (newPad) {
            gst_element_release_request_pad(selector, newPad);
            gst_object_unref(newPad);
        }
        if (oldPad) gst_object_unref(oldPad);
        gst_object_unref(selector);
        throw CameraError{QStringLiteral("camera unavailable")};
    }
    // The switch comes after the new source is linked and started, so the selector does not point
    // at a dead input.
    g_object_set(selector, "active-pad", newPad, nullptr);
    if (m_source) {
        // NULL stops the old source's streaming before its pad is released; removing it from the
        // bin then drops the bin's reference.
        gst_element_set_state(m_source, GST_STATE_NULL);
        if (oldPad) {
            gst_element_release_request_pad(selector, oldPad);
            gst_object_unref(oldPad);
        }
        gst_bin_remove(GST_BIN(bin), m_source);
    }
    gst_object_unref(newPad);
    gst_object_unref(selector);
    m_source = source;
    m_camera = std::move(camera);
    // Reads the device named by m_camera, so it has to follow the assignment above.
    readZoomRange();
}

QCoro::Task<> CameraRecorder::release() {
    teardown();
    m_recording = false;
    co_return;
}

// ---------------------------------------------------------------- deliveries

void CameraRecorder::deliverFrame(int run, const QImage& image) {
    // A picture from an earlier pipeline, or one arriving after teardown, ends here.
    if (run != m_run || !m_pipeline) return;
    // Stored before the signals so that frame() already answers with the new picture.
    m_frame = image;
    if (m_awaitingFrame) {
        m_awaitingFrame = false;
        Q_EMIT firstFrame();
    }
    Q_EMIT frameChanged();
}

void CameraRecorder::onFailed(const QString& error) {
    qCWarning(lcMedia, "camera recorder: %s", qUtf8Printable(error));
    // Whoever waits for the first picture or the end hears of it now.
    teardown();
    // Sent without a picture on purpose: startPipeline wakes, finds no pipeline and raises,
    // instead of sitting out its time limit.
    Q_EMIT firstFrame();
    Q_EMIT ended(false);
}

// ---------------------------------------------------------------- the cameras

QCoro::Task<QList<CameraInfo>> GstCameraSystem::cameras() {
    QList<CameraInfo> out;
    const auto testCameras = [&out](int count) {
        for (int i = 0; i < count; ++i)
            // The first pattern stands in for the front camera, the second for the back one.
            out << CameraInfo{testsources::cameraId(i), testsources::cameraName(i),
                              i == 0   ? CameraInfo::Lens::Front
                              : i == 1 ? CameraInfo::Lens::Back
                                       : CameraInfo::Lens::Unknown};
    };
    // A requested count of test cameras replaces the real ones; three of them get the lenses
    // Front, Back and Unknown.
    if (m_options.testCameras > 0) {
        testCameras(m_options.testCameras);
        co_return out;
    }
    for (const MediaDevice& device :
         MediaDevices::ofKind(MediaDevices::enumerate(), QStringLiteral("videoinput")))
        out << CameraInfo{device.id, device.label, CameraInfo::Lens::Unknown};
    // Fallback for a machine without usable cameras, and only with the flag set.
    if (out.isEmpty() && diagFlag(QStringLiteral("TEST_SOURCES"))) testCameras(2);
    co_return out;
}

std::unique_ptr<CameraController> GstCameraSystem::open(CameraInfo camera) {
    // Nothing is started here; the device is opened by initialize() or startRecording().
    return std::make_unique<CameraRecorder>(std::move(camera), m_options.recorder);
}
