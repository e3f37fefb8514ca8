// The call engine's local media: the devices it picks and the user switches, the microphone mute, the
// camera toggle and screen sharing. Camera and screen take turns on the one video sender.
#include "calls/call_diag.h"
#include "calls/call_manager.h"
#include "core/io/prefs_store.h"

#include <QPointer>

namespace {

// Keys of the stored choices; renaming one loses the device a user picked earlier.
const QString kSavedMic = QStringLiteral("call_dev_mic");
const QString kSavedOut = QStringLiteral("call_dev_out");
const QString kSavedCam = QStringLiteral("call_dev_cam");

QString orNull(const std::optional<QString>& value) {
    return value.value_or(QStringLiteral("null"));
}

} // namespace

// ---- devices ----

void CallManager::_loadSavedDevices() {
    // The store is read once per manager. After that the saved fields are the working copy, so
    // each select method updates them together with the store.
    if (m_savedLoaded) return;
    m_savedLoaded = true;
    const PrefsStore& store = PrefsStore::instance();
    m_savedMic = store.getText(kSavedMic);
    m_savedOut = store.getText(kSavedOut);
    m_savedCam = store.getText(kSavedCam);
}

QList<MediaDevice> CallManager::devices(const QString& kind) {
    return MediaDevices::ofKind(m_env.media->devices(), kind);
}

// Picks all three devices afresh from the current list, the saved choice and, for sound, the
// system default; the camera has no default to pass. Since this overwrites the ids in use, a
// choice that is not also put in its saved field would be lost at the next call.
void CallManager::_prepareDevices() {
    _loadSavedDevices();
    const QList<MediaDevice> all = m_env.media->devices();
    const std::optional<QString> micDefault = m_env.media->defaultAudio(true);
    const std::optional<QString> outDefault = m_env.media->defaultAudio(false);
    m_micId =
        MediaDevices::pick(MediaDevices::ofKind(all, QStringLiteral("audioinput")), m_savedMic, micDefault);
    m_outId =
        MediaDevices::pick(MediaDevices::ofKind(all, QStringLiteral("audiooutput")), m_savedOut, outDefault);
    m_camId =
        MediaDevices::pick(MediaDevices::ofKind(all, QStringLiteral("videoinput")), m_savedCam, std::nullopt);
    for (const MediaDevice& device : all)
        CallDiag::log(QStringLiteral("device %1: \"%2\" id=%3").arg(device.kind, device.label, device.id));
    CallDiag::log(
        QStringLiteral("system default: mic=%1 out=%2").arg(orNull(micDefault), orNull(outDefault)));
    CallDiag::log(QStringLiteral("chosen: mic=%1 out=%2 cam=%3 (saved mic=%4)")
                      .arg(orNull(m_micId), orNull(m_outId), orNull(m_camId), orNull(m_savedMic)));
}

void CallManager::_applyDevices() {
    _prepareDevices();
    // The output can only be set on an existing connection; a refusal is logged and the call goes
    // on.
    if (m_pc && m_outId && !m_pc->setOutput(*m_outId))
        CallDiag::log(QStringLiteral("selectAudioOutput error: ") + *m_outId);
    CallDiag::log(
        QStringLiteral("devices applied after pc: mic=%1 out=%2").arg(orNull(m_micId), orNull(m_outId)));
}

void CallManager::_saveDevice(const QString& key, const QString& id) {
    PrefsStore::instance().setText(key, id);
}

// Built from the device in use. The select methods change deviceId in their own copy, so the
// member moves to the new device only once the capture has succeeded.
AudioCaptureRequest CallManager::_audioRequest() const {
    return audioRequest(m_env.pref, m_micId);
}

CameraCaptureRequest CallManager::_cameraRequest() const {
    return cameraRequest(m_env.pref, m_camId);
}

// With no microphone running the choice is just remembered; otherwise the running track is asked
// to move, and a new capture is opened only if it can't. The id is taken by value because the
// coroutine may outlive the caller's string.
QCoro::Task<> CallManager::selectMic(QString id) {
    QPointer<CallManager> self(this);
    std::shared_ptr<LocalMedia> media = m_media;
    std::shared_ptr<CaptureTrack> running = media ? media->microphone() : nullptr;
    bool switched = true;
    if (running && !running->moveTo(id)) {
        // Not movable in place: a new capture from the chosen device takes the old one's place.
        try {
            AudioCaptureRequest request = _audioRequest();
            request.deviceId = id;
            std::shared_ptr<MediaBackend> backend = m_env.media;
            std::shared_ptr<CaptureTrack> fresh = co_await backend->captureMicrophone(request);
            if (!self) co_return;
            // The wait may have outlasted the call, or another call may have its own media by now.
            // The fresh track then belongs to nobody and must be stopped here, or the microphone
            // would stay open.
            if (m_media != media || !_live()) {
                fresh->stop();
                co_return;
            }
            if (m_pc) m_pc->setAudioTrack(fresh);
            media->replaceMicrophone(fresh);
        } catch (const MediaError& e) {
            if (!self) co_return;
            CallDiag::log(QStringLiteral("selectMic error: ") + e.text);
            switched = false;
        }
    }
    if (switched) {
        // Both fields change together so that _prepareDevices picks the same device next time. A
        // failed switch skips this and keeps the earlier choice.
        m_micId = m_savedMic = id;
        _saveDevice(kSavedMic, id);
    } else {
        m_hint = QStringLiteral("Не удалось переключить микрофон");
        Q_EMIT hintChanged();
    }
    _notify();
}

QCoro::Task<> CallManager::selectSpeakerDevice(QString id) {
    // Without a connection there is nothing to switch and the choice is simply stored. If the
    // connection refuses the device, the method returns before any field or the store is touched.
    if (m_pc && !m_pc->setOutput(id)) {
        CallDiag::log(QStringLiteral("selectAudioOutput error: ") + id);
        m_hint = QStringLiteral("Не удалось переключить звук");
        Q_EMIT hintChanged();
        _notify();
        co_return;
    }
    m_outId = m_savedOut = id;
    _saveDevice(kSavedOut, id);
    _notify();
}

QCoro::Task<> CallManager::selectCamera(QString id) {
    QPointer<CallManager> self(this);
    // With the camera off, or the screen holding the video sender, opening the device now would
    // serve nothing.
    if (!m_camOn || m_screenOn || !m_camTrack) {
        // Applies the next time the camera starts.
        m_camId = m_savedCam = id;
        _saveDevice(kSavedCam, id);
        _notify();
        co_return;
    }
    const std::optional<QString> callId = m_callId;
    CameraCaptureRequest request = _cameraRequest();
    request.deviceId = id;
    try {
        std::shared_ptr<MediaBackend> backend = m_env.media;
        std::shared_ptr<CaptureTrack> fresh = co_await backend->captureCamera(request);
        if (!self) co_return;
        // While the camera opened, the call may have ended or changed, the camera been turned off,
        // or a share taken the sender. In each case the new track is dropped and the choice is not
        // saved.
        if (!_live() || m_callId != callId || !m_camOn || m_screenOn) {
            fresh->stop();
            co_return;
        }
        // The new track goes on the sender and into the preview before the old one stops, so the
        // old camera keeps sending until its replacement is in place.
        if (m_pc) m_pc->setVideoTrack(fresh);
        std::shared_ptr<CaptureTrack> old = std::exchange(m_camTrack, fresh);
        _showLocal(m_camTrack);
        if (old) old->stop();
        m_camId = m_savedCam = id;
        _saveDevice(kSavedCam, id);
    } catch (const MediaError& e) {
        if (!self) co_return;
        CallDiag::log(QStringLiteral("selectCamera error: ") + e.text);
        m_hint = QStringLiteral("Эта камера недоступна");
        Q_EMIT hintChanged();
    }
    _notify();
}

QCoro::Task<> CallManager::switchCamera() {
    if (!m_camTrack) co_return;
    const QList<MediaDevice> cameras = devices(QStringLiteral("videoinput"));
    if (cameras.size() < 2) {
        m_hint = QStringLiteral("Другой камеры не найдено");
        Q_EMIT hintChanged();
        _notify();
        co_return;
    }
    qsizetype at = -1;
    for (qsizetype i = 0; i < cameras.size(); ++i)
        if (m_camId && cameras[i].id == *m_camId) at = i;
    // Steps to the next camera and wraps round: with three cameras, index 2 leads to (2 + 1) % 3 =
    // 0. If the current id is not in the list, the first camera is taken.
    const QString next = at < 0 ? cameras.first().id : cameras[(at + 1) % cameras.size()].id;
    co_await selectCamera(next);
}

// ---- microphone ----

void CallManager::toggleMic() {
    m_micOn = !m_micOn;
    // The level is zeroed at once so that a meter doesn't stay at the last loudness heard before
    // the mute.
    if (!m_micOn && m_micLevel != 0) {
        m_micLevel = 0;
        Q_EMIT levelsChanged();
    }
    if (m_media) m_media->setMicEnabled(m_micOn);
    _sendState();
    _notify();
}

// ---- camera ----

void CallManager::_showLocal(const std::shared_ptr<CaptureTrack>& track) {
    // Null only takes the preview away from the views; m_ownRenderer, a child of the manager, is
    // kept and used again for the next track.
    if (!track) {
        m_localRenderer = nullptr;
        return;
    }
    if (!m_ownRenderer) m_ownRenderer = new VideoRenderer(this);
    // Clears the picture left by the previous track until the new one delivers its first.
    m_ownRenderer->setFrame(QImage());
    // A replaced capture is stopped and sends no more pictures.
    connect(track.get(), &CaptureTrack::preview, m_ownRenderer, &VideoRenderer::setFrame);
    m_localRenderer = m_ownRenderer;
}

QCoro::Task<> CallManager::toggleCamera() {
    if (!m_canVideo || !m_pc) co_return;
    QPointer<CallManager> self(this);
    if (m_screenOn) {
        // False, because the camera is decided just below: starting a share clears m_camOn, so
        // restoring it here would make the next test switch it off again.
        co_await _stopScreen(false);
        if (!self) co_return;
    }
    if (m_camOn)
        _cameraOff();
    else
        co_await _cameraOn();
}

// Opens the camera and only then changes any state, so a refusal leaves the sender and the fields
// as they were and shows a hint. The call id is noted first to recognise, after the wait, that a
// different call is running.
QCoro::Task<> CallManager::_cameraOn() {
    QPointer<CallManager> self(this);
    const std::optional<QString> callId = m_callId;
    try {
        _prepareDevices();
        std::shared_ptr<MediaBackend> backend = m_env.media;
        std::shared_ptr<CaptureTrack> track = co_await backend->captureCamera(_cameraRequest());
        if (!self) co_return;
        if (!_live() || m_callId != callId) {
            // The call ended while the camera opened.
            track->stop();
            co_return;
        }
        if (m_pc) m_pc->setVideoTrack(track);
        if (m_camTrack && m_camTrack != track) m_camTrack->stop();
        m_camTrack = track;
        m_camOn = true;
        _showLocal(m_camTrack);
        // The preference can only turn the speaker on; one already on is left alone.
        if (!m_speakerOn && m_env.pref(QStringLiteral("speaker"))) m_speakerOn = true;
        _sendState();
        _updateService();
        _updateProximity();
        _updatePip();
        _notify();
    } catch (const MediaError& e) {
        if (!self) co_return;
        CallDiag::log(QStringLiteral("camera error: ") + e.text);
        m_hint = QStringLiteral("Нет доступа к камере");
        Q_EMIT hintChanged();
        _notify();
    }
}

void CallManager::_cameraOff() {
    m_camOn = false;
    _notify();
    if (m_pc) m_pc->setVideoTrack(nullptr);
    // The move empties m_camTrack, so the member no longer refers to a stopped track. The sender
    // has already let go of it by then.
    std::shared_ptr<CaptureTrack> track = std::move(m_camTrack);
    _showLocal(nullptr);
    if (track) track->stop();
    _sendState();
    _updateService();
    _updateProximity();
    _updatePip();
}

// ---- screen ----

QCoro::Task<QList<ScreenSource>> CallManager::screenSources() {
    try {
        // A list function supplied by the environment takes precedence over the system's. Any
        // exception turns into an empty list, so callers needn't handle failure.
        if (m_env.listSources) co_return m_env.listSources();
        co_return ScreenSources::list();
    } catch (...) {
        co_return QList<ScreenSource>();
    }
}

QCoro::Task<> CallManager::toggleScreenShare(std::optional<ScreenSource> source) {
    // Stopping needs no source and works in any phase; starting needs a connection, an active call
    // and a source with an id.
    if (m_screenOn) {
        co_await _stopScreen(true);
        co_return;
    }
    if (!m_pc || m_phase != CallPhase::active || !source || source->id.isEmpty()) co_return;
    co_await _startDesktopShare(*source);
}

QCoro::Task<> CallManager::_startDesktopShare(ScreenSource source) {
    QPointer<CallManager> self(this);
    const std::optional<QString> callId = m_callId;
    std::shared_ptr<CaptureTrack> capture;
    try {
        std::shared_ptr<MediaBackend> backend = m_env.media;
        capture = co_await backend->captureScreen(screenRequest(m_env.pref, source.id));
        if (!self) co_return;
        // Stricter than the camera's check: a share needs the active phase, not merely a live
        // call, and the same call that asked for it.
        if (m_phase != CallPhase::active || m_callId != callId || !m_pc) {
            capture->stop();
            co_return;
        }
        // Remembered before the camera goes off, since _stopScreen reads it to decide whether the
        // camera comes back.
        m_camBeforeShare = m_camOn;
        if (m_camOn) {
            std::shared_ptr<CaptureTrack> camera = std::move(m_camTrack);
            m_camOn = false;
            _showLocal(nullptr);
            if (camera) camera->stop();
        }
        m_pc->setVideoTrack(capture);
        m_screenTrack = capture;
        m_screenOn = true;
        CallDiag::log(QStringLiteral("screen share started: ") + source.id);
        _sendState();
        _updateService();
        _notify();
    } catch (const MediaError& e) {
        if (!self) co_return;
        CallDiag::log(QStringLiteral("screen share error: ") + e.text);
        // Stops a capture that was opened but not yet adopted as m_screenTrack; if the opening
        // itself failed, the pointer is still null.
        if (capture && capture != m_screenTrack) capture->stop();
        m_screenOn = false;
        if (_live()) {
            m_hint = QStringLiteral("Не удалось начать демонстрацию экрана");
            Q_EMIT hintChanged();
        }
        _notify();
    }
}

QCoro::Task<> CallManager::_stopScreen(bool restoreCamera) {
    std::shared_ptr<CaptureTrack> screen = std::move(m_screenTrack);
    // Nothing was shared, so the sender, which may be carrying the camera, must not be cleared.
    if (!m_screenOn && !screen) co_return;
    m_screenOn = false;
    _notify();
    // The sender is emptied before _cameraOn runs; clearing it afterwards would remove the
    // restored camera track.
    if (m_pc) m_pc->setVideoTrack(nullptr);
    if (screen) screen->stop();
    _updateService();
    if (restoreCamera && m_camBeforeShare && _live())
        co_await _cameraOn();
    else
        _sendState();
    _updatePip();
}
