// The round note tests' pieces: cameras that answer as the test tells them (held, refused, held while
// letting go, refusing a second open while one is held), and a conversation recording in round mode.
#pragma once

#include "../recording/recording_fixture.h"
#include "media/camera_recorder.h"
#include "test_support.h"

#include <QCoroSignal>

namespace roundtest {

class FakeCameras;

class FakeCamera : public CameraController {
    Q_OBJECT
public:
    FakeCamera(FakeCameras* system, CameraInfo info);
    CameraInfo info;
    QString path;
    QCoro::Task<> initialize() override;
    bool initialized() const override { return m_initialized; }
    QImage frame() const override { return m_frame; }
    double minZoom() override;
    double maxZoom() override;
    QCoro::Task<> setZoom(double level) override;
    QCoro::Task<> startRecording(QString path) override;
    QCoro::Task<std::optional<QString>> stopRecording() override;
    QCoro::Task<> pauseRecording() override;
    QCoro::Task<> resumeRecording() override;
    QCoro::Task<> setCamera(CameraInfo camera) override;
    bool recordingStarted() const override { return m_started; }
    QCoro::Task<> release() override;

private:
    void paintFrame();
    FakeCameras* m_system;
    QImage m_frame;
    bool m_initialized = false;
    bool m_started = false;
    bool m_holds = false;
};

class FakeCameras : public QObject, public CameraSystem {
    Q_OBJECT
public:
    QList<CameraInfo> list{{"front", "Передняя", CameraInfo::Lens::Front},
                           {"back", "Задняя", CameraInfo::Lens::Back}};
    // Held opens wait for proceed(), held releases for letGo().
    bool holdInit = false;
    bool holdRelease = false;
    bool failInit = false;
    bool failStart = false;
    bool failPause = false;
    bool failFlip = false;
    bool failZoomRead = false;
    // A device that cannot be opened twice: a second open while one is held fails.
    bool exclusive = false;
    double zoomMin = 1, zoomMax = 1;
    int opens = 0, held = 0, releases = 0, stops = 0, switches = 0;
    QList<double> zoomSets;
    QStringList files;

    void proceed() { Q_EMIT proceeded(); }
    void letGo() { Q_EMIT lettingGo(); }
    QCoro::Task<QList<CameraInfo>> cameras() override { co_return list; }
    std::unique_ptr<CameraController> open(CameraInfo camera) override {
        ++opens;
        return std::make_unique<FakeCamera>(this, camera);
    }

Q_SIGNALS:
    void proceeded();
    void lettingGo();
};

inline FakeCamera::FakeCamera(FakeCameras* system, CameraInfo camera)
    : info(std::move(camera))
    , m_system(system) {}

inline void FakeCamera::paintFrame() {
    m_frame = QImage(64, 48, QImage::Format_RGB32);
    m_frame.fill(info.lens == CameraInfo::Lens::Front ? QColor(Qt::red) : QColor(Qt::blue));
}

inline QCoro::Task<> FakeCamera::initialize() {
    QPointer<FakeCameras> system(m_system);
    if (system->holdInit) co_await qCoro(system.data(), &FakeCameras::proceeded);
    if (system->failInit) throw CameraError{"no camera"};
    if (system->exclusive && system->held > 0) throw CameraError{"busy"};
    ++system->held;
    m_holds = true;
    m_initialized = true;
    paintFrame();
}

inline double FakeCamera::minZoom() {
    if (m_system->failZoomRead) throw CameraError{"zoom"};
    return m_system->zoomMin;
}

inline double FakeCamera::maxZoom() {
    if (m_system->failZoomRead) throw CameraError{"zoom"};
    return m_system->zoomMax;
}

inline QCoro::Task<> FakeCamera::setZoom(double level) {
    m_system->zoomSets << level;
    co_return;
}

inline QCoro::Task<> FakeCamera::startRecording(QString p) {
    if (m_system->failStart) throw CameraError{"start"};
    path = p;
    QFile file(p);
    if (file.open(QIODevice::WriteOnly)) file.write("round bytes");
    m_system->files << p;
    m_started = true;
    co_return;
}

inline QCoro::Task<std::optional<QString>> FakeCamera::stopRecording() {
    ++m_system->stops;
    m_started = false;
    co_return std::optional<QString>(path);
}

inline QCoro::Task<> FakeCamera::pauseRecording() {
    if (m_system->failPause) throw CameraError{"pause"};
    co_return;
}

inline QCoro::Task<> FakeCamera::resumeRecording() {
    co_return;
}

inline QCoro::Task<> FakeCamera::setCamera(CameraInfo camera) {
    if (m_system->failFlip) throw CameraError{"flip"};
    info = camera;
    ++m_system->switches;
    paintFrame();
    Q_EMIT frameChanged();
    co_return;
}

inline QCoro::Task<> FakeCamera::release() {
    QPointer<FakeCameras> system(m_system);
    if (system->holdRelease) co_await qCoro(system.data(), &FakeCameras::lettingGo);
    if (!system) co_return;
    if (m_holds) --system->held;
    m_holds = false;
    ++system->releases;
}

// Every held camera step goes on (an open under way, a release held back) and ends before the test does.
inline void letCamerasFinish(FakeCameras* cameras, RecordingController* rec) {
    cameras->holdInit = cameras->holdRelease = false;
    cameras->proceed();
    cameras->letGo();
    testsupport::settle();
    if (rec) testsupport::waitUntil([rec] { return !rec->cameraReleasing(); });
}

// A conversation of chat c1 recording round notes on fake cameras and a hand-moved clock.
struct RoundRig : rectest::Rig {
    FakeCameras* cameras = nullptr;

    void beginRound() {
        begin();
        AppState::instance().setRoundMode(true);
        auto fake = std::make_unique<FakeCameras>();
        cameras = fake.get();
        rec()->useCameras(std::move(fake));
    }
    void endRound() {
        // A camera still opening or letting go finishes before its conversation goes.
        if (cameras) letCamerasFinish(cameras, conversation ? rec() : nullptr);
        AppState::instance().setRoundMode(false);
        end();
        cameras = nullptr;
    }

    // Pressed and held until the camera records.
    bool holdRound() {
        rec()->startRecording();
        return testsupport::waitUntil([this] { return state().roundRolling; }, 3000);
    }

    QList<QJsonObject> roundPosts(const QString& chatId = QStringLiteral("c1")) const {
        QList<QJsonObject> out;
        for (const QJsonObject& post : composertest::posts(s.server.get(), chatId))
            if (post.value("kind").toString() == "round") out << post;
        return out;
    }
};

} // namespace roundtest
