/*
 * Opens, switches and stops the microphone, camera and screen capture of a call, keeping the call
 * state, the peer connection and the saved device choices in step. At the start openLocal picks
 * devices and opens them, adoptLocal stores the result and attachCapture feeds the connection;
 * takeRunning gives everything up at the end. The state belongs to the manager and can change
 * during any co_await, and this object can be destroyed meanwhile. Coroutines therefore hold a
 * QPointer to test after a wait, and those that open a capture also check that the call still
 * wants it, stopping it otherwise.
 */
#include "calls/call_capture.h"

#include "calls/call_diag.h"
#include "calls/call_manager.h"
#include "calls/call_media.h"
#include "core/async.h"
#include "core/io/prefs_store.h"
#include "core/signal_wait.h"

#include <QPointer>

namespace {

// Keys of the saved device ids in PrefsStore; a renamed key no longer finds the user's earlier
// choice.
const QString kSavedMic = QStringLiteral("call_dev_mic");
const QString kSavedOut = QStringLiteral("call_dev_out");
const QString kSavedCam = QStringLiteral("call_dev_cam");

QString orNull(const std::optional<QString>& value) {
    return value.value_or(QStringLiteral("null"));
}

} // namespace

// m_state is a reference into the manager, so a write here is at once a change of the call's
// state, and the manager must outlive this object.
CallCapture::CallCapture(CallManager& call)
    : m_call(call)
    , m_state(call.m_state) {}

// Asked for anew at each use instead of being stored, since the connection may be absent or may
// change during a wait. Callers test the result for null.
PeerConnection* CallCapture::pc() const {
    return m_call.m_media->connection();
}

// ---- the call's start ----

QCoro::Task<std::shared_ptr<LocalMedia>> CallCapture::openLocal(bool video) {
    QPointer<CallCapture> self(this);
    // The last call's devices must be free before they are opened again.
    if (m_call.m_teardowns > 0) {
        // The wait has a time limit. Only a vanished manager stops the opening here; otherwise the
        // devices are opened even if the teardown has not reported back.
        const auto freed = co_await awaitSignal(
            &m_call, &CallManager::teardownFinished,
            std::chrono::milliseconds(m_call.m_env.timings.mediaMs(CallTimings::kMediaWaitMs)));
        if (freed.gone()) throw MediaError(QStringLiteral("call gone"));
    }
    if (!self) throw MediaError(QStringLiteral("call gone"));
    // Fills micId, outId and camId, which the request below is built from, so it has to finish
    // first.
    co_await prepareDevices();
    if (!self) throw MediaError(QStringLiteral("call gone"));
    LocalRequest request;
    request.audio = audioRequest();
    if (video) request.camera = cameraRequest();
    request.outputId = m_state.outId;
    // A shared pointer of its own keeps the backend alive through the opening, even if the call
    // goes away meanwhile.
    std::shared_ptr<MediaBackend> media = m_call.m_env.media;
    std::shared_ptr<LocalMedia> opened = co_await media->openCapture(request);
    // Only the log line depends on this object. The media is returned in either case, and the
    // caller has to adopt or release it.
    if (self)
        CallDiag::log(QStringLiteral("mic opened: tracks=1 constraints=%1 %2")
                          .arg(request.audio.describe(), QStringLiteral("rss=%1MB").arg(CallDiag::rssMb())));
    co_return opened;
}

// Moves the camera track out of the media into m_camTrack, where it can be replaced or stopped
// apart from the microphone. camOn also holds when the media reports a camera but hands over no
// track; showLocal then clears the own picture.
void CallCapture::adoptLocal(std::shared_ptr<LocalMedia> media) {
    m_local = std::move(media);
    m_state.micOn = true;
    m_camTrack = m_local->takeCamera();
    m_state.camOn = m_camTrack || m_local->hasCamera();
    showLocal(m_camTrack);
}

void CallCapture::attachCapture() {
    if (!pc()) return;
    if (m_camTrack) pc()->setVideoTrack(m_camTrack);
    // The task runs on after this method returns, so it carries a QPointer and looks at it before
    // it starts.
    QPointer<CallCapture> self(this);
    fireAndForget([self]() -> QCoro::Task<> {
        if (self) co_await self->applyDevices();
    });
}

// Touches no member, so media that was never adopted can be stopped without changing the call's
// state.
void CallCapture::releaseLocal(std::shared_ptr<LocalMedia> media) {
    if (media) media->stop();
}

// Stops nothing: the caller now owns the tracks and has to stop them. The moves leave the members
// empty, which is how a selectMic still waiting for its capture notices that its media is no
// longer the call's.
CallCapture::Running CallCapture::takeRunning() {
    Running running{std::move(m_local), std::move(m_camTrack), std::move(m_screenTrack)};
    m_state.localRenderer = nullptr;
    m_state.screenOn = false;
    return running;
}

// ---- devices ----

void CallCapture::loadSavedDevices() {
    // The store is read once. Later choices go to the m_saved fields and the store together, so no
    // second read is needed.
    if (m_savedLoaded) return;
    m_savedLoaded = true;
    const PrefsStore& store = PrefsStore::instance();
    m_savedMic = store.getText(kSavedMic);
    m_savedOut = store.getText(kSavedOut);
    m_savedCam = store.getText(kSavedCam);
}

// Lists on the calling thread and returns at once with the result; listDevices is the variant that
// hands the work to runAside.
QList<MediaDevice> CallCapture::devices(const QString& kind) {
    return MediaDevices::ofKind(m_call.m_env.media->devices(), kind);
}

QCoro::Task<QList<MediaDevice>> CallCapture::listDevices() {
    const FoundDevices found = co_await findDevices(false);
    co_return found.all;
}

// The backend's device calls read GStreamer's monitor in an instance of their own: pure, so they run aside.
QCoro::Task<CallCapture::FoundDevices> CallCapture::findDevices(bool withDefaults) {
    MediaDevices::startGstreamer();
    std::shared_ptr<MediaBackend> media = m_call.m_env.media;
    // Captures the backend and a flag but not `this`, so the listing may finish after this object
    // is gone.
    auto finding = [media, withDefaults] {
        FoundDevices found{media->devices(), std::nullopt, std::nullopt};
        if (withDefaults) {
            found.micDefault = media->defaultAudio(true);
            found.outDefault = media->defaultAudio(false);
        }
        return found;
    };
    co_return co_await runAside(finding);
}

QCoro::Task<> CallCapture::prepareDevices() {
    QPointer<CallCapture> self(this);
    const FoundDevices found = co_await findDevices(true);
    if (!self) co_return;
    loadSavedDevices();
    const QList<MediaDevice>& all = found.all;
    // Each kind is picked from its own part of the list, with the saved id and the system default
    // as hints. Cameras have no system default here, hence the nullopt.
    m_state.micId = MediaDevices::pick(MediaDevices::ofKind(all, QStringLiteral("audioinput")), m_savedMic,
                                       found.micDefault);
    m_state.outId = MediaDevices::pick(MediaDevices::ofKind(all, QStringLiteral("audiooutput")), m_savedOut,
                                       found.outDefault);
    m_state.camId =
        MediaDevices::pick(MediaDevices::ofKind(all, QStringLiteral("videoinput")), m_savedCam, std::nullopt);
    for (const MediaDevice& device : all)
        CallDiag::log(QStringLiteral("device %1: \"%2\" id=%3").arg(device.kind, device.label, device.id));
    CallDiag::log(QStringLiteral("system default: mic=%1 out=%2")
                      .arg(orNull(found.micDefault), orNull(found.outDefault)));
    CallDiag::log(
        QStringLiteral("chosen: mic=%1 out=%2 cam=%3 (saved mic=%4)")
            .arg(orNull(m_state.micId), orNull(m_state.outId), orNull(m_state.camId), orNull(m_savedMic)));
}

// Picks the devices again now that a connection may exist, then moves its sound to the chosen
// output. A refused output is only logged, and the running microphone is not reopened.
QCoro::Task<> CallCapture::applyDevices() {
    QPointer<CallCapture> self(this);
    co_await prepareDevices();
    if (!self) co_return;
    if (pc() && m_state.outId && !pc()->setOutput(*m_state.outId))
        CallDiag::log(QStringLiteral("selectAudioOutput error: ") + *m_state.outId);
    CallDiag::log(QStringLiteral("devices applied after pc: mic=%1 out=%2")
                      .arg(orNull(m_state.micId), orNull(m_state.outId)));
}

void CallCapture::saveDevice(const QString& key, const QString& id) {
    PrefsStore::instance().setText(key, id);
}

AudioCaptureRequest CallCapture::audioRequest() const {
    // The leading :: is needed: without it the name would find this member and hide the free
    // function. The same holds for cameraRequest.
    return ::audioRequest(m_call.m_env.pref, m_state.micId);
}

CameraCaptureRequest CallCapture::cameraRequest() const {
    return ::cameraRequest(m_call.m_env.pref, m_state.camId);
}

// Tries to move the running microphone first and opens a new capture only if that is refused. With
// no microphone running, the id is just recorded for later.
QCoro::Task<> CallCapture::selectMic(QString id) {
    QPointer<CallCapture> self(this);
    // Kept to compare with m_local after the wait: a different pointer means the media has been
    // taken out or replaced.
    std::shared_ptr<LocalMedia> media = m_local;
    std::shared_ptr<CaptureTrack> running = media ? media->microphone() : nullptr;
    bool switched = true;
    if (running && !running->moveTo(id)) {
        // Not movable in place: a new capture from the chosen device takes the old one's place.
        try {
            AudioCaptureRequest request = audioRequest();
            request.deviceId = id;
            std::shared_ptr<MediaBackend> backend = m_call.m_env.media;
            std::shared_ptr<CaptureTrack> fresh = co_await backend->captureMicrophone(request);
            if (!self) co_return;
            if (m_local != media || !m_state.live()) {
                // Nobody else holds the new capture yet, so it must be stopped here or the device
                // would stay in use.
                fresh->stop();
                co_return;
            }
            if (pc()) pc()->setAudioTrack(fresh);
            media->replaceMicrophone(fresh);
        } catch (const MediaError& e) {
            if (!self) co_return;
            CallDiag::log(QStringLiteral("selectMic error: ") + e.text);
            switched = false;
        }
    }
    if (switched) {
        // The saved id changes too, because prepareDevices picks from it and would otherwise
        // return to the old microphone. A failed switch leaves both ids alone.
        m_state.micId = m_savedMic = id;
        saveDevice(kSavedMic, id);
    } else {
        m_call.setHint(QStringLiteral("Не удалось переключить микрофон"));
    }
    m_call.notify();
}

QCoro::Task<> CallCapture::selectSpeakerDevice(QString id) {
    // Without a connection there is nothing to redirect; the choice is recorded and counts when
    // the output is next picked.
    if (pc() && !pc()->setOutput(id)) {
        CallDiag::log(QStringLiteral("selectAudioOutput error: ") + id);
        m_call.setHint(QStringLiteral("Не удалось переключить звук"));
        m_call.notify();
        co_return;
    }
    m_state.outId = m_savedOut = id;
    saveDevice(kSavedOut, id);
    m_call.notify();
}

QCoro::Task<> CallCapture::selectCamera(QString id) {
    QPointer<CallCapture> self(this);
    if (!m_state.camOn || m_state.screenOn || !m_camTrack) {
        // Applies the next time the camera starts.
        m_state.camId = m_savedCam = id;
        saveDevice(kSavedCam, id);
        m_call.notify();
        co_return;
    }
    // live() alone cannot tell this call from a new one begun while the camera opened, so the id
    // is compared as well.
    const std::optional<QString> callId = m_state.callId;
    CameraCaptureRequest request = cameraRequest();
    request.deviceId = id;
    try {
        std::shared_ptr<MediaBackend> backend = m_call.m_env.media;
        std::shared_ptr<CaptureTrack> fresh = co_await backend->captureCamera(request);
        if (!self) co_return;
        if (!m_state.live() || m_state.callId != callId || !m_state.camOn || m_state.screenOn) {
            fresh->stop();
            co_return;
        }
        // The connection and the own picture move to the new track before the old one stops, so
        // neither is left on a stopped capture. If opening fails, the old camera keeps running.
        if (pc()) pc()->setVideoTrack(fresh);
        std::shared_ptr<CaptureTrack> old = std::exchange(m_camTrack, fresh);
        showLocal(m_camTrack);
        if (old) old->stop();
        m_state.camId = m_savedCam = id;
        saveDevice(kSavedCam, id);
    } catch (const MediaError& e) {
        if (!self) co_return;
        CallDiag::log(QStringLiteral("selectCamera error: ") + e.text);
        m_call.setHint(QStringLiteral("Эта камера недоступна"));
    }
    m_call.notify();
}

QCoro::Task<> CallCapture::switchCamera() {
    if (!m_camTrack) co_return;
    QPointer<CallCapture> self(this);
    const QList<MediaDevice> all = co_await listDevices();
    const QList<MediaDevice> cameras = MediaDevices::ofKind(all, QStringLiteral("videoinput"));
    // The camera may have been switched off while the list was being made.
    if (!self || !m_camTrack) co_return;
    if (cameras.size() < 2) {
        m_call.setHint(QStringLiteral("Другой камеры не найдено"));
        m_call.notify();
        co_return;
    }
    qsizetype at = -1;
    for (qsizetype i = 0; i < cameras.size(); ++i)
        if (m_state.camId && cameras[i].id == *m_state.camId) at = i;
    // Steps to the next camera and wraps round: from index 2 of 3 it goes to (2 + 1) % 3 = 0. If
    // the current id is not in the list, the first camera is taken.
    const QString next = at < 0 ? cameras.first().id : cameras[(at + 1) % cameras.size()].id;
    co_await selectCamera(next);
}

// ---- microphone ----

void CallCapture::toggleMic() {
    m_state.micOn = !m_state.micOn;
    // Clears the level at once, so the ring does not keep showing the last loudness of a muted
    // microphone.
    if (!m_state.micOn && m_state.micLevel != 0) {
        m_state.micLevel = 0;
        Q_EMIT m_call.levelsChanged();
    }
    if (m_local) m_local->setMicEnabled(m_state.micOn);
    m_call.m_media->sendState();
    m_call.notify();
}

// ---- camera ----

void CallCapture::showLocal(const std::shared_ptr<CaptureTrack>& track) {
    if (!track) {
        m_state.localRenderer = nullptr;
        return;
    }
    // One renderer serves one camera track after another. The empty frame removes the last picture
    // of the previous track until the new one delivers its own.
    if (!m_ownRenderer) m_ownRenderer = new VideoRenderer(&m_call);
    m_ownRenderer->setFrame(QImage());
    // A replaced capture is stopped and sends no more pictures.
    connect(track.get(), &CaptureTrack::preview, m_ownRenderer, &VideoRenderer::setFrame);
    m_state.localRenderer = m_ownRenderer;
}

QCoro::Task<> CallCapture::toggleCamera() {
    if (!m_state.canVideo || !pc()) co_return;
    QPointer<CallCapture> self(this);
    if (m_state.screenOn) {
        // Passing true could bring the camera back here; camOn would then be set and the same tap
        // would switch it off again.
        co_await stopScreen(false);
        if (!self) co_return;
    }
    if (m_state.camOn)
        cameraOff();
    else
        co_await cameraOn();
}

QCoro::Task<> CallCapture::cameraOn() {
    QPointer<CallCapture> self(this);
    const std::optional<QString> callId = m_state.callId;
    try {
        // Picks again before each start, so a camera plugged in or removed since the last time is
        // taken into account.
        co_await prepareDevices();
        if (!self) co_return;
        std::shared_ptr<MediaBackend> backend = m_call.m_env.media;
        std::shared_ptr<CaptureTrack> track = co_await backend->captureCamera(cameraRequest());
        if (!self) co_return;
        if (!m_state.live() || m_state.callId != callId) {
            // The call ended while the camera opened.
            track->stop();
            co_return;
        }
        if (pc()) pc()->setVideoTrack(track);
        if (m_camTrack && m_camTrack != track) m_camTrack->stop();
        m_camTrack = track;
        m_state.camOn = true;
        showLocal(m_camTrack);
        // Turning the camera on may turn the speaker on as well, if the preference says so;
        // cameraOff does not undo this.
        if (!m_state.speakerOn && m_call.m_env.pref(QStringLiteral("speaker"))) m_state.speakerOn = true;
        m_call.m_media->sendState();
        m_call.updateService();
        m_call.updateProximity();
        m_call.updatePip();
        m_call.notify();
    } catch (const MediaError& e) {
        if (!self) co_return;
        CallDiag::log(QStringLiteral("camera error: ") + e.text);
        m_call.setHint(QStringLiteral("Нет доступа к камере"));
        m_call.notify();
    }
}

void CallCapture::cameraOff() {
    m_state.camOn = false;
    m_call.notify();
    if (pc()) pc()->setVideoTrack(nullptr);
    // The member is emptied before the track stops, and the connection has already let go of it.
    std::shared_ptr<CaptureTrack> track = std::move(m_camTrack);
    showLocal(nullptr);
    if (track) track->stop();
    m_call.m_media->sendState();
    m_call.updateService();
    m_call.updateProximity();
    m_call.updatePip();
}

// ---- screen ----

QCoro::Task<QList<ScreenSource>> CallCapture::screenSources(ScreenSources::Progress progress) {
    try {
        // A source lister supplied by the environment takes the place of the built-in one. If
        // either fails with a QuorvaneError, the caller gets an empty list.
        if (m_call.m_env.listSources) co_return co_await m_call.m_env.listSources(std::move(progress));
        co_return co_await ScreenSources::listAside(std::move(progress));
    } catch (const QuorvaneError&) {
        co_return QList<ScreenSource>();
    }
}

QCoro::Task<> CallCapture::toggleScreenShare(std::optional<ScreenSource> source) {
    if (m_state.screenOn) {
        co_await stopScreen(true);
        co_return;
    }
    // Starting needs the active phase, a stricter test than live(), as well as a connection and a
    // source with an id. Stopping, above, ignores the source.
    if (!pc() || m_state.phase != CallPhase::active || !source || source->id.isEmpty()) co_return;
    co_await startDesktopShare(*source);
}

QCoro::Task<> CallCapture::startDesktopShare(ScreenSource source) {
    QPointer<CallCapture> self(this);
    const std::optional<QString> callId = m_state.callId;
    // Declared outside the try block so that the handler can stop a capture that opened before
    // something else failed.
    std::shared_ptr<CaptureTrack> capture;
    try {
        std::shared_ptr<MediaBackend> backend = m_call.m_env.media;
        capture = co_await backend->captureScreen(screenRequest(m_call.m_env.pref, source.id));
        if (!self) co_return;
        if (m_state.phase != CallPhase::active || m_state.callId != callId || !pc()) {
            capture->stop();
            co_return;
        }
        // Must be read before camOn is cleared below; stopScreen uses it to decide whether the
        // camera comes back. The camera is given up only now, after the screen has opened, so a
        // failed opening leaves it running.
        m_camBeforeShare = m_state.camOn;
        if (m_state.camOn) {
            std::shared_ptr<CaptureTrack> camera = std::move(m_camTrack);
            m_state.camOn = false;
            showLocal(nullptr);
            if (camera) camera->stop();
        }
        pc()->setVideoTrack(capture);
        m_screenTrack = capture;
        m_state.screenOn = true;
        CallDiag::log(QStringLiteral("screen share started: ") + source.id);
        m_call.m_media->sendState();
        m_call.updateService();
        m_call.notify();
    } catch (const MediaError& e) {
        if (!self) co_return;
        CallDiag::log(QStringLiteral("screen share error: ") + e.text);
        // A capture already stored in m_screenTrack is left alone here; one that never got that
        // far has no other owner.
        if (capture && capture != m_screenTrack) capture->stop();
        m_state.screenOn = false;
        if (m_state.live()) {
            m_call.setHint(QStringLiteral("Не удалось начать демонстрацию экрана"));
        }
        m_call.notify();
    }
}

QCoro::Task<> CallCapture::stopScreen(bool restoreCamera) {
    std::shared_ptr<CaptureTrack> screen = std::move(m_screenTrack);
    // Either the flag or a leftover track is enough to go on, so a share that was only partly set
    // up is still cleared.
    if (!m_state.screenOn && !screen) co_return;
    m_state.screenOn = false;
    m_call.notify();
    if (pc()) pc()->setVideoTrack(nullptr);
    if (screen) screen->stop();
    m_call.updateService();
    // cameraOn sends the state itself once the camera runs, so it is sent directly only when no
    // camera is to be restored.
    if (restoreCamera && m_camBeforeShare && m_state.live())
        co_await cameraOn();
    else
        m_call.m_media->sendState();
    m_call.updatePip();
}
