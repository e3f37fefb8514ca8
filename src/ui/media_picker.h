// Where a picked picture or video comes from: the desktop's file dialog for the gallery, the in-window
// capture page for the camera (reached through the routes). Pictures leave the picker scaled down and
// saved as JPEG.
#pragma once

#include "core/errors.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class QWidget;

enum class MediaSource { Gallery, Camera };

// A picker that could not open its source (the dialog, the camera) or read the picked file.
struct PickError : QuorvaneError {
    explicit PickError(QString message)
        : message(std::move(message)) {}
    const char* what() const noexcept override { return "PickError"; }
    QString message;
};

class MediaPicker {
public:
    virtual ~MediaPicker() = default;

    // A picture at most `maxWidth` px wide (height unbounded) as a JPEG of `quality`; nothing when
    // cancelled. Raises PickError.
    virtual QCoro::Task<std::optional<QString>> pickImage(QWidget* context, MediaSource source, int quality,
                                                          int maxWidth) = 0;
    // A video file; the camera stops recording at `maxDurationSec`. Nothing when cancelled; raises
    // PickError.
    virtual QCoro::Task<std::optional<QString>> pickVideo(QWidget* context, MediaSource source,
                                                          int maxDurationSec) = 0;

    // The platform picker unless a test put another in its place.
    static MediaPicker& instance();
    // Null restores the platform picker.
    static void setForTests(std::unique_ptr<MediaPicker> picker);
};

class PlatformMediaPicker : public MediaPicker {
public:
    QCoro::Task<std::optional<QString>> pickImage(QWidget* context, MediaSource source, int quality,
                                                  int maxWidth) override;
    QCoro::Task<std::optional<QString>> pickVideo(QWidget* context, MediaSource source,
                                                  int maxDurationSec) override;

protected:
    // The file as chosen or captured, before any processing; nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseFile(QWidget* context, MediaSource source, bool video,
                                                           int maxDurationSec);
};

struct ScaledPicture {
    QString path;  // empty on failure
    QString error; // why it failed
};

// Reads `source`, scales it to at most `maxWidth` px wide and writes a JPEG of `quality` to `target`.
// Touches nothing shared, so it may run on any thread.
ScaledPicture scalePictureToJpeg(const QString& source, const QString& target, int quality, int maxWidth);

// The same off the UI thread, into a new file of the private temporary folder; raises PickError.
QCoro::Task<QString> preparePickedPicture(QString source, int quality, int maxWidth);
