// The call's local media: the devices it picks and the user switches, the microphone and its mute, the
// camera toggle and screen sharing. Camera and screen take turns on the one video sender.
#pragma once

#include "calls/media_backend.h"
#include "calls/screen_sources.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class CallManager;
class VideoRenderer;
struct CallState;

class CallCapture : public QObject {
    Q_OBJECT
public:
    explicit CallCapture(CallManager& call);

    // ---- the call's start ----
    // The microphone and, for a video call, the camera; waits for the last call's devices first.
    QCoro::Task<std::shared_ptr<LocalMedia>> openLocal(bool video);
    void releaseLocal(std::shared_ptr<LocalMedia> media);
    // Takes the opened media into the call: mic on, the camera when it opened.
    void adoptLocal(std::shared_ptr<LocalMedia> media);
    const std::shared_ptr<LocalMedia>& local() const { return m_local; }
    // Feeds the new connection from the call's tracks and moves its sound to the chosen output.
    void attachCapture();

    // ---- devices ----
    QList<MediaDevice> devices(const QString& kind);
    // Every device of the three kinds, listed aside.
    QCoro::Task<QList<MediaDevice>> listDevices();
    QCoro::Task<> selectMic(QString id);
    QCoro::Task<> selectSpeakerDevice(QString id);
    QCoro::Task<> selectCamera(QString id);
    QCoro::Task<> switchCamera();

    // ---- microphone, camera, screen ----
    void toggleMic();
    QCoro::Task<> toggleCamera();
    QCoro::Task<> toggleScreenShare(std::optional<ScreenSource> source);
    // Listed aside; `progress` sees the list as it grows.
    QCoro::Task<QList<ScreenSource>> screenSources(ScreenSources::Progress progress = {});

    CaptureTrack* cameraTrack() const { return m_camTrack.get(); }
    CaptureTrack* screenTrack() const { return m_screenTrack.get(); }
    // Everything running leaves the call (for its teardown).
    struct Running {
        std::shared_ptr<LocalMedia> local;
        std::shared_ptr<CaptureTrack> camera;
        std::shared_ptr<CaptureTrack> screen;
    };
    Running takeRunning();
    void reset() { m_camBeforeShare = false; }

private:
    PeerConnection* pc() const;
    struct FoundDevices {
        QList<MediaDevice> all;
        std::optional<QString> micDefault;
        std::optional<QString> outDefault;
    };
    QCoro::Task<FoundDevices> findDevices(bool withDefaults);
    void loadSavedDevices();
    QCoro::Task<> prepareDevices();
    QCoro::Task<> applyDevices();
    void saveDevice(const QString& key, const QString& id);
    AudioCaptureRequest audioRequest() const;
    CameraCaptureRequest cameraRequest() const;
    void showLocal(const std::shared_ptr<CaptureTrack>& track);
    QCoro::Task<> cameraOn();
    void cameraOff();
    QCoro::Task<> startDesktopShare(ScreenSource source);
    QCoro::Task<> stopScreen(bool restoreCamera = true);

    CallManager& m_call;
    CallState& m_state;
    std::shared_ptr<LocalMedia> m_local;
    std::shared_ptr<CaptureTrack> m_camTrack;
    std::shared_ptr<CaptureTrack> m_screenTrack;
    bool m_camBeforeShare = false;
    VideoRenderer* m_ownRenderer = nullptr; // the own camera's pictures; shown while the camera is on
    std::optional<QString> m_savedMic;
    std::optional<QString> m_savedOut;
    std::optional<QString> m_savedCam;
    bool m_savedLoaded = false;
};
