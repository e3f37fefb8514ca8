// The camera of round video notes: the interface the recording controller drives (a list of cameras
// and one open camera with its preview, zoom and recording), and its GStreamer form (source → 640×480
// at 30 fps → tee → preview frames and H.264 + AAC in an MP4).
#pragma once

#include "core/errors.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

typedef struct _GstElement GstElement;
class MediaPipeline;

struct CameraInfo {
    enum class Lens { Unknown, Front, Back };
    QString id;
    QString label;
    Lens lens = Lens::Unknown;
};

// A camera that could not open, record, pause or switch.
struct CameraError : QuorvaneError {
    explicit CameraError(QString message)
        : message(std::move(message)) {}
    const char* what() const noexcept override { return "CameraError"; }
    QString message;
};

// One open camera. Every failing step raises CameraError.
class CameraController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual QCoro::Task<> initialize() = 0;
    virtual bool initialized() const = 0;
    // The latest preview picture; null before the first frame.
    virtual QImage frame() const = 0;
    // Width over height of the picture.
    virtual double aspectRatio() const { return 4.0 / 3.0; }
    virtual double minZoom() = 0;
    virtual double maxZoom() = 0;
    virtual QCoro::Task<> setZoom(double level) = 0;
    virtual QCoro::Task<> startRecording(QString path) = 0;
    // Finishes the file and answers its path.
    virtual QCoro::Task<std::optional<QString>> stopRecording() = 0;
    virtual QCoro::Task<> pauseRecording() = 0;
    virtual QCoro::Task<> resumeRecording() = 0;
    // Another camera for the running preview and recording.
    virtual QCoro::Task<> setCamera(CameraInfo camera) = 0;
    virtual bool recordingStarted() const = 0;
    // Frees the device; the controller is done afterwards.
    virtual QCoro::Task<> release() = 0;

Q_SIGNALS:
    void frameChanged();
};

// The cameras of the machine and the way to open one.
class CameraSystem {
public:
    virtual ~CameraSystem() = default;
    virtual QCoro::Task<QList<CameraInfo>> cameras() = 0;
    virtual std::unique_ptr<CameraController> open(CameraInfo camera) = 0;
};

class CameraRecorder : public CameraController {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    static constexpr int kFps = 30;
    static constexpr int kVideoBitRate = 1'600'000;
    static constexpr int kAudioBitRate = 64'000;
    static constexpr int kStopLimitMs = 3000;

    struct Options {
        // A gst-launch audio source; empty: the microphone, or a tone under QUORVANE_TEST_SOURCES
        // when the machine has none.
        QString audioSource;
    };

    explicit CameraRecorder(CameraInfo camera, Options options = {}, QObject* parent = nullptr);
    ~CameraRecorder() override;

    QCoro::Task<> initialize() override;
    bool initialized() const override { return m_pipeline != nullptr; }
    QImage frame() const override { return m_frame; }
    double minZoom() override;
    double maxZoom() override;
    QCoro::Task<> setZoom(double level) override;
    QCoro::Task<> startRecording(QString path) override;
    QCoro::Task<std::optional<QString>> stopRecording() override;
    QCoro::Task<> pauseRecording() override;
    QCoro::Task<> resumeRecording() override;
    QCoro::Task<> setCamera(CameraInfo camera) override;
    bool recordingStarted() const override { return m_recording; }
    QCoro::Task<> release() override;

    const CameraInfo& camera() const { return m_camera; }
    // Test cameras are "test:<n>", each a pattern of its own.
    static bool isTestCamera(const QString& id) { return id.startsWith(QLatin1String("test:")); }

    // The preview sink's way in; only the UI thread delivers.
    void deliverFrame(int run, const QImage& image);

Q_SIGNALS:
    void ended(bool eos);
    void firstFrame();

private:
    QCoro::Task<> startPipeline(bool record);
    GstElement* makeSource(const CameraInfo& camera) const;
    QString audioDescription() const;
    void readZoomRange();
    void teardown();
    void onFailed(const QString& error);

    CameraInfo m_camera;
    Options m_options;
    MediaPipeline* m_pipeline = nullptr; // a child; one per preview or recording
    GstElement* m_source = nullptr;      // the bin of the running camera, inside m_pipeline
    QImage m_frame;
    QString m_path;
    int m_run = 0;
    int m_sourceCount = 0;
    bool m_recording = false;
    bool m_awaitingFrame = false;
    double m_zoomMin = 1, m_zoomMax = 1;
    int m_zoomBase = 0; // the device's zoom_absolute value at zoom 1
};

// The machine's cameras through the calls' device list; two test patterns stand in under
// QUORVANE_TEST_SOURCES when there is none, or always when tests ask for them.
class GstCameraSystem : public CameraSystem {
public:
    struct Options {
        int testCameras = 0;
        CameraRecorder::Options recorder;
    };
    GstCameraSystem() = default;
    explicit GstCameraSystem(Options options)
        : m_options(std::move(options)) {}
    QCoro::Task<QList<CameraInfo>> cameras() override;
    std::unique_ptr<CameraController> open(CameraInfo camera) override;

private:
    Options m_options;
};
