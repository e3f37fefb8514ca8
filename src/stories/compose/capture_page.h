// The in-window camera of the story composer: a live preview with a shutter for a photo, or record and
// stop for a video that ends by itself at the length limit. Runs on the round notes' camera back-end.
#pragma once

#include "media/camera_recorder.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class IconButton;
class QTimer;
class TextLabel;

enum class CaptureMode { Photo, Video };

using CaptureCameras = std::function<std::unique_ptr<CameraSystem>()>;
// Null restores the machine's cameras.
void setCaptureCamerasForTests(CaptureCameras cameras);

// Pushes the page on the context's navigator; completes with the new file (a PNG still or an MP4), or
// nothing when the page was closed. Raises PickError when no camera could be opened.
QCoro::Task<std::optional<QString>> runCapturePage(QWidget* context, CaptureMode mode, int maxDurationSec);

class CaptureShutter;

class CapturePage : public QWidget {
    Q_OBJECT
public:
    CapturePage(CaptureMode mode, int maxDurationSec, std::unique_ptr<CameraSystem> cameras,
                QWidget* parent = nullptr);
    ~CapturePage() override;

    CaptureMode mode() const { return m_mode; }
    bool cameraReady() const { return m_ready; }
    bool recording() const { return m_recording; }
    QWidget* shutter() const;
    IconButton* closeButton() const { return m_close; }
    TextLabel* clockLabel() const { return m_clock; }
    // Why the camera failed, once it did.
    const std::optional<QString>& failure() const { return m_failure; }
    const std::optional<QString>& result() const { return m_result; }

    QCoro::Task<> _open();
    QCoro::Task<> _shutterPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<> _takePhoto();
    QCoro::Task<> _startVideo();
    QCoro::Task<> _stopVideo();
    // Leaves with the file or the failure once the camera is freed; closing leaves with neither.
    void setOutcome(const std::optional<QString>& path, const std::optional<QString>& failure);
    QCoro::Task<> _finish();
    void tick();
    void relayout();

    CaptureMode m_mode;
    int m_maxDurationSec;
    std::unique_ptr<CameraSystem> m_cameras;
    std::unique_ptr<CameraController> m_camera;
    CaptureShutter* m_shutter;
    IconButton* m_close;
    TextLabel* m_clock;
    TextLabel* m_status;
    QTimer* m_tick;
    QElapsedTimer m_rolling;
    bool m_ready = false;
    bool m_recording = false;
    bool m_busy = false;
    bool m_finished = false;
    std::optional<QString> m_failure;
    std::optional<QString> m_result;
};
