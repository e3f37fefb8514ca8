/*
 * Turns yes/no call preferences into the settings used to open a microphone, a camera or a shared
 * screen, and renders the first two as one-line text. The three builders read the preferences
 * through a callback and keep nothing between calls, so a changed preference shows only in the
 * next request built.
 */
#include "calls/capture_requests.h"

namespace {

QString flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QString AudioCaptureRequest::describe() const {
    return QStringLiteral("echo-cancel=%1 noise-suppression=%2 auto-gain=%3 high-pass=%4 device=%5")
        .arg(flag(echoCancel), flag(noiseSuppression), flag(autoGain), flag(highPass),
             deviceId.value_or(QStringLiteral("null")));
}

QString CameraCaptureRequest::describe() const {
    // The device goes in last, so a percent sign inside its id is not taken for a placeholder.
    return QStringLiteral("%1x%2@%3 device=%4")
        .arg(width)
        .arg(height)
        .arg(fps)
        .arg(deviceId.value_or(QStringLiteral("null")));
}

AudioCaptureRequest audioRequest(const PrefReader& pref, const std::optional<QString>& micId) {
    AudioCaptureRequest request;
    request.deviceId = micId;
    request.echoCancel = pref(QStringLiteral("echo"));
    request.noiseSuppression = pref(QStringLiteral("noise"));
    request.autoGain = pref(QStringLiteral("agc"));
    // Unlike the three above it, this one has no preference to turn it off.
    request.highPass = true;
    return request;
}

CameraCaptureRequest cameraRequest(const PrefReader& pref, const std::optional<QString>& camId) {
    CameraCaptureRequest request;
    request.deviceId = camId;
    if (pref(QStringLiteral("saver"))) {
        request.width = 480;
        request.height = 360;
        request.fps = 15;
    } else if (pref(QStringLiteral("hd"))) {
        request.width = 1280;
        request.height = 720;
        request.fps = 30;
    } else {
        request.width = 640;
        request.height = 480;
        request.fps = 24;
    }
    return request;
}

ScreenCaptureRequest screenRequest(const PrefReader& pref, const QString& sourceId) {
    return ScreenCaptureRequest{sourceId, pref(QStringLiteral("saver")) ? 10 : 24};
}
