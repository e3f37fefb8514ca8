// Capture pipelines on GStreamer, one per stream: microphone, camera or screen. Each ends in an appsink
// whose buffers go to the appsrc of the call's sender it is attached to; detached, it pushes nothing.
#pragma once

#include "calls/media_backend.h"

#include <QCoroTask>
#include <atomic>
#include <memory>
#include <mutex>

typedef struct _GstElement GstElement;
class MediaPipeline;

class GstCaptureTrack : public CaptureTrack {
    Q_OBJECT
public:
    enum class Kind { microphone, camera, screen };

    // The chains behind the source element, as GStreamer descriptions.
    static QString microphoneChain(const AudioCaptureRequest& request, const QString& probeName);
    // Raw pictures, or (jpeg) a camera that only gives JPEG.
    static QString cameraChain(const CameraCaptureRequest& request, bool jpeg = false);
    static QString screenChain(const ScreenCaptureRequest& request);
    // A new echo probe for one microphone (a probe serves one canceller); the call plays through it.
    static GstElement* newEchoProbe();

    // Builds the pipeline from the source element (taken) and the chain, starts it on GStreamer's pool
    // (opening a device can take long) and waits for the first buffer; throws MediaError when it fails
    // or stays silent past the limit.
    static QCoro::Task<std::shared_ptr<GstCaptureTrack>> open(Kind kind, GstElement* source, QString chain,
                                                              int limitMs = 5000);
    ~GstCaptureTrack() override;

    Kind kind() const { return m_kind; }
    // Pushes every buffer into this appsrc from now on; null stops the pushing.
    void feed(GstElement* appsrc);
    void stop() override;
    void setEnabled(bool on) override;
    bool moveTo(const QString& deviceId) override;
    QSize frameSize() const override;
    // Microphone level 0…1, -1 before the first measure.
    double level() const;
    int buffersOut() const;
    // The probe this microphone cancels against (held by the track), null for other captures.
    void keepEchoProbe(GstElement* probe);
    GstElement* echoProbe() const { return m_probe; }
    QString echoProbeName() const;
    // Captures started and not yet stopped, in the whole process.
    static int running();

    // Shared with GStreamer's threads; outlives this object until the pipeline is gone.
    struct Shared;
    // On the UI thread: the first buffer came (opened) or the pipeline failed.
    void _onSettled(bool opened, const QString& error);
    // On the UI thread: the pipeline reached PLAYING, or could not.
    void _onStarted(bool started);

Q_SIGNALS:
    void settled();

private:
    explicit GstCaptureTrack(Kind kind);
    void _build(GstElement* source, const QString& chain);

    Kind m_kind;
    MediaPipeline* m_pipeline = nullptr; // a child
    GstElement* m_source = nullptr;
    GstElement* m_probe = nullptr;
    std::shared_ptr<Shared> m_shared;
    bool m_starting = false;
    QString m_startError; // the bus's word while starting
    bool m_settled = false;
    bool m_opened = false;
    QString m_error;
    bool m_stopped = false;
};

// The microphone and the camera opened at the start of a call.
class CaptureLocalMedia : public LocalMedia {
public:
    CaptureLocalMedia(std::shared_ptr<CaptureTrack> microphone, std::shared_ptr<CaptureTrack> camera)
        : m_microphone(std::move(microphone))
        , m_camera(std::move(camera)) {}
    ~CaptureLocalMedia() override { stop(); }
    void stop() override;
    void setMicEnabled(bool on) override;
    bool hasCamera() const override { return bool(m_camera); }
    std::shared_ptr<CaptureTrack> takeCamera() override { return std::move(m_camera); }
    std::shared_ptr<CaptureTrack> microphone() const override { return m_microphone; }
    void replaceMicrophone(std::shared_ptr<CaptureTrack> track) override;

private:
    std::shared_ptr<CaptureTrack> m_microphone;
    std::shared_ptr<CaptureTrack> m_camera;
    bool m_micEnabled = true;
};
