#include "calls/media_backend.h"

#include "core/attempt.h"
#include "core/errors.h"
#include "core/logging.h"
#include "core/signal_wait.h"

#include <QPointer>
#include <QTimer>

QCoro::Task<std::shared_ptr<LocalMedia>> UnavailableMediaBackend::openLocal(bool) {
    throw MediaError(QStringLiteral("media backend unavailable"));
    co_return std::shared_ptr<LocalMedia>();
}

std::unique_ptr<PeerConnection> UnavailableMediaBackend::createPeerConnection(const QJsonObject&) {
    throw MediaError(QStringLiteral("media backend unavailable"));
}

QCoro::Task<std::shared_ptr<LocalMedia>> MediaBackend::openCapture(LocalRequest request) {
    co_return co_await openLocal(request.camera.has_value());
}

QCoro::Task<std::shared_ptr<CaptureTrack>> MediaBackend::captureMicrophone(AudioCaptureRequest) {
    throw MediaError(QStringLiteral("no microphone capture"));
    co_return std::shared_ptr<CaptureTrack>();
}

QCoro::Task<std::shared_ptr<CaptureTrack>> MediaBackend::captureCamera(CameraCaptureRequest) {
    throw MediaError(QStringLiteral("no camera capture"));
    co_return std::shared_ptr<CaptureTrack>();
}

QCoro::Task<std::shared_ptr<CaptureTrack>> MediaBackend::captureScreen(ScreenCaptureRequest) {
    throw MediaError(QStringLiteral("no screen capture"));
    co_return std::shared_ptr<CaptureTrack>();
}

namespace {

// Fires once, for whichever comes first: the task's end or the limit.
class Gate : public QObject {
    Q_OBJECT
public:
    bool finished = false;
    bool inTime = false;
    void close(bool ended) {
        if (finished) return;
        finished = true;
        inTime = ended;
        Q_EMIT closed();
    }
Q_SIGNALS:
    void closed();
};

// Owns the task for as long as it runs, which may be longer than the one waiting for it.
QCoro::Task<> runToGate(QCoro::Task<> task, QPointer<Gate> gate, std::shared_ptr<void> keepAlive) {
    // Nobody may be left to hear how it ended: a fault is logged by attempt(), the product's own is dropped.
    co_await attempt(std::move(task), lcCalls);
    keepAlive.reset();
    if (gate) gate->close(true);
}

} // namespace

QCoro::Task<bool> finishWithin(QCoro::Task<> task, int limitMs, std::shared_ptr<void> keepAlive) {
    auto gate = std::make_unique<Gate>();
    QPointer<Gate> watch(gate.get());
    auto running = runToGate(std::move(task), watch, std::move(keepAlive));
    if (!gate->finished) {
        QTimer::singleShot(limitMs, gate.get(), [watch] {
            if (watch) watch->close(false);
        });
        co_await awaitSignal(gate.get(), &Gate::closed);
    }
    co_return gate->inTime;
}

#include "media_backend.moc"
