// What a call asks of the microphone, the camera and a shared screen, built from the call preferences.
#pragma once

#include <QString>
#include <functional>
#include <optional>

struct AudioCaptureRequest {
    std::optional<QString> deviceId; // the microphone; the output is chosen on its own
    bool echoCancel = true;
    bool noiseSuppression = true;
    bool autoGain = true;
    bool highPass = true; // always on

    // "echo-cancel=true noise-suppression=true auto-gain=true high-pass=true device=…"
    QString describe() const;
};

struct CameraCaptureRequest {
    std::optional<QString> deviceId; // null: the first camera there is
    int width = 640;
    int height = 480;
    int fps = 24;

    QString describe() const;
};

struct ScreenCaptureRequest {
    QString sourceId;
    int fps = 24;
};

using PrefReader = std::function<bool(const QString& name)>;

AudioCaptureRequest audioRequest(const PrefReader& pref, const std::optional<QString>& micId);
// saver wins over hd: 480×360@15; hd 1280×720@30; neither 640×480@24.
CameraCaptureRequest cameraRequest(const PrefReader& pref, const std::optional<QString>& camId);
// 10 frames a second with saver, else 24.
ScreenCaptureRequest screenRequest(const PrefReader& pref, const QString& sourceId);
