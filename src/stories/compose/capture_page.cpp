/*
 * Turns one press, or a start and a stop, into a picture or video file taken from a live camera
 * preview. Control runs from runCapturePage, which pushes the page and then opens the camera,
 * through the shutter to a photo or a recording, and ends in _finish, which frees the camera and
 * removes the page with an answer map. That map carries "path", "error" or neither, and
 * runCapturePage turns it into a file name, a PickError or nothing. The coroutines share m_ready,
 * m_busy and m_finished to keep steps from overlapping. An outcome has to be set before _finish is
 * called, because _finish reads it on entry.
 */
#include "stories/compose/capture_page.h"

#include "core/async.h"
#include "core/io/local_files_io.h"
#include "ui/media_picker.h"
#include "ui/buttons.h"
#include "ui/fonts.h"
#include "ui/icons.h"
#include "ui/motion.h"
#include "ui/navigator.h"
#include "ui/text_label.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTimer>

namespace {

// The clock and the ring advance in steps of 100 ms, so the length limit may be noticed up to
// about one step late.
constexpr int kTickMs = 100;
constexpr double kShutterSize = 76;
constexpr QRgb kRecordRed = 0xFFFF3B30;

CaptureCameras& testCameras() {
    static CaptureCameras cameras;
    return cameras;
}

// An empty std::function tests as false, so the machine's cameras are used unless an override is
// set.
std::unique_ptr<CameraSystem> makeCameras() {
    if (testCameras()) return testCameras()();
    return std::make_unique<GstCameraSystem>();
}

// The time alone could repeat within one millisecond, so a random 32-bit number, padded to eight
// hex digits, is added.
QString newCapturePath(const QString& extension) {
    return privateTempDir() + QStringLiteral("/story_cam_%1_%2.%3")
                                  .arg(QDateTime::currentMSecsSinceEpoch())
                                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'))
                                  .arg(extension);
}

// Part seconds are dropped and only the seconds are padded: 65 900 ms gives 65 s and so "1:05".
QString clockText(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Gives the device back without anyone waiting; the controller lives until it is done.
void releaseLater(std::unique_ptr<CameraController> camera) {
    // Null when _finish has already taken the camera, or when none was opened.
    if (!camera) return;
    // A shared pointer keeps the lambda copyable, which a captured unique_ptr would not.
    std::shared_ptr<CameraController> held(camera.release());
    fireAndForget([held]() -> QCoro::Task<> { return held->release(); });
}

} // namespace

// The round shutter: white for a photo; red while a video can start, a red square while it records.
class CaptureShutter : public Pressable {
public:
    CaptureShutter(CaptureMode mode, std::function<void()> onTap)
        : m_mode(mode) {
        setTapAction(std::move(onTap));
        setFixedSize(int(kShutterSize), int(kShutterSize));
        setObjectName(QStringLiteral("captureShutter"));
    }
    void setRecording(bool recording) {
        m_recording = recording;
        update();
    }
    // Share of the length limit used, for the ring.
    void setProgress(double progress) {
        m_progress = progress;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is 4 wide and reaches 2 past the ellipse, so an inset of 3 keeps the ring inside
        // the widget.
        const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
        p.setPen(QPen(QColor(255, 255, 255, 220), 4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring);
        if (m_recording && m_progress > 0) {
            p.setPen(QPen(QColor::fromRgba(kRecordRed), 4, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arcs in sixteenths of a degree: 90 * 16 is twelve o'clock and a negative
            // span runs clockwise. A progress of 0.25 gives a span of -1440, a quarter turn.
            p.drawArc(ring, 90 * 16, -int(360 * 16 * std::clamp(m_progress, 0.0, 1.0)));
        }
        p.setPen(Qt::NoPen);
        const QPointF centre = QRectF(rect()).center();
        if (m_mode == CaptureMode::Photo) {
            p.setBrush(isPressed() ? QColor(220, 220, 220) : QColor(Qt::white));
            p.drawEllipse(centre, 28, 28);
        } else if (m_recording) {
            p.setBrush(QColor::fromRgba(kRecordRed));
            p.drawRoundedRect(QRectF(centre - QPointF(14, 14), QSizeF(28, 28)), 6, 6);
        } else {
            p.setBrush(QColor::fromRgba(kRecordRed));
            p.drawEllipse(centre, 28, 28);
        }
    }

private:
    CaptureMode m_mode;
    bool m_recording = false;
    double m_progress = 0;
};

// Affects pages opened afterwards; a page already shown keeps the camera system it was built with.
void setCaptureCamerasForTests(CaptureCameras cameras) {
    testCameras() = std::move(cameras);
}

// Every failure the page records, a failed save or recording included, comes out of here as a
// PickError. Being a coroutine, it delivers even the missing-navigator error through its task.
QCoro::Task<std::optional<QString>> runCapturePage(QWidget* context, CaptureMode mode, int maxDurationSec) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) throw PickError{QStringLiteral("no navigator for the camera")};
    auto* page = new CapturePage(mode, maxDurationSec, makeCameras());
    QPointer<CapturePage> shown(page);
    RouteOptions options;
    options.transition = QStringLiteral("fade");
    // Pushed before the camera opens, so a camera that fails at once can still close the page.
    QCoro::Task<QVariant> closed = nav->pushForResult(page, options);
    fireAndForget([shown]() -> QCoro::Task<> { return shown ? shown->_open() : nothing(); });
    const QVariant result = co_await std::move(closed);
    // A result that holds no map converts to an empty one and so counts as a plain close.
    const QVariantMap answer = result.toMap();
    if (answer.contains(QStringLiteral("error")))
        throw PickError{answer.value(QStringLiteral("error")).toString()};
    const QString path = answer.value(QStringLiteral("path")).toString();
    if (path.isEmpty()) co_return std::nullopt;
    co_return std::optional<QString>(path);
}

// ---------------------------------------------------------------- the view

CapturePage::CapturePage(CaptureMode mode, int maxDurationSec, std::unique_ptr<CameraSystem> cameras,
                         QWidget* parent)
    : QWidget(parent)
    , m_mode(mode)
    , m_maxDurationSec(std::max(1, maxDurationSec))
    , m_cameras(std::move(cameras)) {
    setObjectName(QStringLiteral("capturePage"));
    // paintEvent fills the whole rectangle with black, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without focus the page would not receive the Escape key.
    setFocusPolicy(Qt::StrongFocus);
    QPointer<CapturePage> self(this);
    // The pointer is tested at the tap and again when the task starts, since the page may go away
    // in between.
    m_shutter = new CaptureShutter(mode, [self] {
        if (self)
            fireAndForget([self]() -> QCoro::Task<> { return self ? self->_shutterPressed() : nothing(); });
    });
    m_shutter->setParent(this);
    // Stays disabled until _open has a working camera.
    m_shutter->setEnabled(false);
    m_close = new IconButton(
        bold(icons::x),
        [self] {
            if (self) fireAndForget([self]() -> QCoro::Task<> { return self ? self->_finish() : nothing(); });
        },
        24, this);
    m_close->setObjectName(QStringLiteral("captureClose"));
    m_close->setColor(QColor(Qt::white));
    m_clock = new TextLabel(
        clockText(0) + QStringLiteral(" / ") + clockText(m_maxDurationSec * 1000),
        TextLook{.size = 14, .weight = 700, .role = TextRole::White, .align = Qt::AlignCenter}, this);
    m_clock->setObjectName(QStringLiteral("captureClock"));
    m_clock->setVisible(mode == CaptureMode::Video);
    m_status = new TextLabel(QStringLiteral("Включаем камеру…"),
                             TextLook{.size = 14, .role = TextRole::White, .align = Qt::AlignCenter}, this);
    m_tick = new QTimer(this);
    m_tick->setInterval(kTickMs);
    connect(m_tick, &QTimer::timeout, this, &CapturePage::tick);
    // Places children by hand, so it has to come after all four have been created.
    relayout();
}

QWidget* CapturePage::shutter() const {
    return m_shutter;
}

// Covers a page destroyed before _finish took the camera; after _finish the pointer is null and
// nothing happens.
CapturePage::~CapturePage() {
    releaseLater(std::move(m_camera));
}

// ---------------------------------------------------------------- load

QCoro::Task<> CapturePage::_open() {
    // Guards the members after each wait: the page can be deleted while the camera answers.
    QPointer<CapturePage> self(this);
    std::optional<QString> failure;
    try {
        const QList<CameraInfo> list = co_await m_cameras->cameras();
        if (!self) co_return;
        if (list.isEmpty()) throw CameraError{QStringLiteral("no camera")};
        // The back camera is the one a story is usually shot with.
        CameraInfo chosen = list.first();
        // The loop does not stop at a match, so the last back camera wins; with none, the first in
        // the list stays chosen.
        for (const CameraInfo& camera : list)
            if (camera.lens == CameraInfo::Lens::Back) chosen = camera;
        m_camera = m_cameras->open(chosen);
        // Connected before initialize, so even a first frame arriving during it causes a repaint.
        connect(m_camera.get(), &CameraController::frameChanged, this, qOverload<>(&QWidget::update));
        co_await m_camera->initialize();
        if (!self) co_return;
    } catch (const CameraError& error) {
        // Only noted here, because C++ does not allow co_await inside a catch block; the page is
        // closed further down.
        failure = error.message;
    } catch (const QuorvaneError&) {
        failure = QStringLiteral("camera failed");
    }
    // Repeated for the path through a catch block, which skips the checks above.
    if (!self) co_return;
    if (failure) {
        setOutcome(std::nullopt, failure);
        co_await _finish();
        co_return;
    }
    m_ready = true;
    m_status->hide();
    m_shutter->setEnabled(true);
    update();
}

// ---------------------------------------------------------------- act

QCoro::Task<> CapturePage::_shutterPressed() {
    // Drops presses before the camera is ready, during a running step and once the page is
    // leaving. The methods below rely on this and do not check again.
    if (!m_ready || m_busy || m_finished) co_return;
    if (m_mode == CaptureMode::Photo)
        co_await _takePhoto();
    else if (m_recording)
        co_await _stopVideo();
    else
        co_await _startVideo();
}

QCoro::Task<> CapturePage::_takePhoto() {
    QPointer<CapturePage> self(this);
    // The photo is the current preview frame, not a separate exposure. Before the first frame the
    // image is null and the press does nothing.
    const QImage frame = m_camera->frame();
    if (frame.isNull()) co_return;
    m_busy = true;
    QString path;
    try {
        // If this throws, the path stays empty and the test below reports the failure.
        path = newCapturePath(QStringLiteral("png"));
    } catch (const QuorvaneError&) {
    }
    if (path.isEmpty()) {
        setOutcome(std::nullopt, QStringLiteral("no private temporary folder"));
        co_await _finish();
        co_return;
    }
    // Captures copies and not the page, so the save can complete after the page is gone. Copying a
    // QImage only shares its pixels.
    const auto save = [frame, path] { return frame.save(path, "PNG"); };
    const bool saved = co_await runAside(save);
    if (!self) co_return;
    m_busy = false;
    if (!saved) {
        setOutcome(std::nullopt, QStringLiteral("cannot save the picture"));
        co_await _finish();
        co_return;
    }
    setOutcome(path, std::nullopt);
    co_await _finish();
}

QCoro::Task<> CapturePage::_startVideo() {
    QPointer<CapturePage> self(this);
    // Blocks a second press until recording has really begun; on failure it stays set, because the
    // page closes.
    m_busy = true;
    std::optional<QString> failure;
    try {
        const QString target = newCapturePath(QStringLiteral("mp4"));
        co_await m_camera->startRecording(target);
    } catch (const CameraError& error) {
        failure = error.message;
    } catch (const QuorvaneError&) {
        failure = QStringLiteral("cannot record");
    }
    if (!self) co_return;
    if (failure) {
        setOutcome(std::nullopt, failure);
        co_await _finish();
        co_return;
    }
    m_busy = false;
    m_recording = true;
    // Time counts from here, after startRecording has returned, so a slow start does not use up
    // the limit.
    m_rolling.start();
    m_shutter->setRecording(true);
    m_tick->start();
}

QCoro::Task<> CapturePage::_stopVideo() {
    QPointer<CapturePage> self(this);
    // Never cleared again, since the page leaves afterwards. It keeps the shutter and the length
    // limit from both stopping the same recording.
    m_busy = true;
    m_tick->stop();
    std::optional<QString> path;
    std::optional<QString> failure;
    try {
        path = co_await m_camera->stopRecording();
        // A stop without an error can still yield no file, and that is treated as a failure too.
        if (!path) failure = QStringLiteral("the recording gave no file");
    } catch (const CameraError& error) {
        failure = error.message;
    } catch (const QuorvaneError&) {
        failure = QStringLiteral("cannot stop recording");
    }
    if (!self) co_return;
    m_recording = false;
    m_shutter->setRecording(false);
    setOutcome(path, failure);
    co_await _finish();
}

void CapturePage::tick() {
    if (!m_recording) return;
    const qint64 limitMs = qint64(m_maxDurationSec) * 1000;
    // Capped so the clock never shows more than the limit. With 15 s allowed, 3 700 ms shows "0:03
    // / 0:15" and fills about 0.25 of the ring.
    const qint64 elapsed = std::min(m_rolling.elapsed(), limitMs);
    m_clock->setText(clockText(elapsed) + QStringLiteral(" / ") + clockText(limitMs));
    // The constructor raises the limit to at least one second, so this never divides by zero.
    m_shutter->setProgress(double(elapsed) / limitMs);
    // The length limit ends the video by itself.
    if (elapsed >= limitMs && !m_busy) {
        QPointer<CapturePage> self(this);
        fireAndForget([self]() -> QCoro::Task<> { return self ? self->_stopVideo() : nothing(); });
    }
}

// Frees the camera first, then leaves with the file or the failure.
void CapturePage::setOutcome(const std::optional<QString>& path, const std::optional<QString>& failure) {
    // Once leaving has begun, a late result from an interrupted step can no longer change the
    // outcome.
    if (m_finished) return;
    m_result = path;
    m_failure = failure;
}

QCoro::Task<> CapturePage::_finish() {
    if (m_finished) co_return;
    QPointer<CapturePage> self(this);
    // Set before the first wait, so a second close or Escape returns at once.
    m_finished = true;
    m_tick->stop();
    const std::optional<QString> path = m_result;
    const std::optional<QString> failure = m_failure;
    // Moved into the coroutine, so the controller outlives a deleted page during release, and the
    // destructor and paintEvent find null.
    std::unique_ptr<CameraController> camera = std::move(m_camera);
    if (camera) {
        try {
            // An error while freeing the device is swallowed, so the file or failure already
            // decided still reaches the caller.
            co_await camera->release();
        } catch (const QuorvaneError&) {
        }
    }
    if (!self) co_return;
    QVariantMap answer;
    // A failure takes precedence over a path; with neither, the map stays empty, which means
    // closed.
    if (failure)
        answer.insert(QStringLiteral("error"), *failure);
    else if (path)
        answer.insert(QStringLiteral("path"), *path);
    if (Navigator* nav = Navigator::of(this)) nav->remove(this, answer);
}

// ---------------------------------------------------------------- paint

void CapturePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    // There is no camera before _open and after _finish; the page is then plain black.
    const QImage frame = m_camera ? m_camera->frame() : QImage();
    if (frame.isNull()) return;
    // Fitted, so what is seen is what the file gets.
    const QSizeF fitted = QSizeF(frame.size()).scaled(size(), Qt::KeepAspectRatio);
    // Centres the fitted picture: a 640x480 frame in a 400x800 page becomes 400x300 and starts 250
    // from the top.
    const QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, frame);
}

void CapturePage::resizeEvent(QResizeEvent*) {
    relayout();
}

void CapturePage::keyPressEvent(QKeyEvent* event) {
    // Escape leaves the same way as the close button, without a file; a running recording is
    // dropped.
    if (event->key() == Qt::Key_Escape) {
        QPointer<CapturePage> self(this);
        fireAndForget([self]() -> QCoro::Task<> { return self ? self->_finish() : nothing(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

void CapturePage::relayout() {
    const int shutter = int(kShutterSize);
    m_shutter->move((width() - shutter) / 2, height() - shutter - 36);
    const QSize closeSize = m_close->sizeHint();
    m_close->setGeometry(12, 12, closeSize.width(), closeSize.height());
    // Both labels span the full width and rely on their centred alignment, so text changes need no
    // new layout.
    m_clock->setGeometry(0, 18, width(), 24);
    m_status->setGeometry(0, height() / 2 - 12, width(), 24);
}
