/*
 * Gets a picture or video path from the user, through a file dialog or the camera, without
 * blocking the event loop. Pictures then go through a conversion that turns them upright, limits
 * their width and writes a new JPEG; videos come back as the path that was chosen. An empty
 * optional means that nothing was chosen, while a failed conversion throws PickError. Tests can
 * put their own picker in front of the platform one.
 */
#include "ui/media_picker.h"

#include "core/async.h"
#include "core/io/local_files_io.h"
#include "core/signal_wait.h"
#include "ui/routes.h"

#include <QDateTime>
#include <QFileDialog>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QPointer>
#include <QRandomGenerator>
#include <QStandardPaths>

namespace {

std::unique_ptr<MediaPicker>& testPicker() {
    static std::unique_ptr<MediaPicker> picker;
    return picker;
}

const QString kImageFilter =
    QStringLiteral("Изображения (*.jpg *.jpeg *.png *.webp *.bmp *.gif *.heic *.JPG *.JPEG *.PNG)");
const QString kVideoFilter = QStringLiteral("Видео (*.mp4 *.mov *.m4v *.webm *.mkv *.MP4 *.MOV)");

// The desktop's own file dialog, opened without a nested event loop.
QCoro::Task<std::optional<QString>> chooseFromGallery(QWidget* context, bool video) {
    QWidget* window = context ? context->window() : nullptr;
    // The dialog belongs to the window and can be destroyed with it while this coroutine is
    // suspended, so it is held by a guarded pointer.
    QPointer<QFileDialog> dialog = new QFileDialog(window, video ? QStringLiteral("Видео из галереи")
                                                                 : QStringLiteral("Фото из галереи"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setNameFilter(video ? kVideoFilter : kImageFilter);
    const QStringList pictures = QStandardPaths::standardLocations(video ? QStandardPaths::MoviesLocation
                                                                         : QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty()) dialog->setDirectory(pictures.first());
    dialog->open();
    const auto done = co_await awaitSignal(dialog.data(), &QFileDialog::finished, std::chrono::hours(24));
    // Must come before any use of the dialog, which no longer exists in this case.
    if (done.gone()) co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    // Deferred, because this code may be running inside the dialog's own signal; the chosen files
    // are copied out first.
    dialog->deleteLater();
    if (!done.fired() || done.arg() != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
    co_return files.first();
}

QString newPickedPicturePath() {
    // The random part, padded to eight hex digits (42 becomes 0000002a), keeps apart two pictures
    // picked in the same millisecond.
    const QString name = QStringLiteral("picked_%1_%2.jpg")
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    return privateTempDir() + QLatin1Char('/') + name;
}

} // namespace

MediaPicker& MediaPicker::instance() {
    static PlatformMediaPicker platform;
    if (testPicker()) return *testPicker();
    return platform;
}

void MediaPicker::setForTests(std::unique_ptr<MediaPicker> picker) {
    // Destroys the picker set before, so references to it from instance() end here. Passing null
    // brings the platform picker back.
    testPicker() = std::move(picker);
}

QCoro::Task<std::optional<QString>> PlatformMediaPicker::pickImage(QWidget* context, MediaSource source,
                                                                   int quality, int maxWidth) {
    const std::optional<QString> picked = co_await chooseFile(context, source, false, 0);
    if (!picked) co_return std::nullopt;
    // Named first: converting the awaited text inside co_return trips GCC 12.
    const QString prepared = co_await preparePickedPicture(*picked, quality, maxWidth);
    co_return std::optional<QString>(prepared);
}

QCoro::Task<std::optional<QString>> PlatformMediaPicker::pickVideo(QWidget* context, MediaSource source,
                                                                   int maxDurationSec) {
    co_return co_await chooseFile(context, source, true, maxDurationSec);
}

QCoro::Task<std::optional<QString>> PlatformMediaPicker::chooseFile(QWidget* context, MediaSource source,
                                                                    bool video, int maxDurationSec) {
    // The length limit goes to the camera only; a video from the gallery is returned whatever its
    // length.
    if (source == MediaSource::Gallery) co_return co_await chooseFromGallery(context, video);
    co_return co_await routes::captureFromCamera(context, video, maxDurationSec);
}

// ---------------------------------------------------------------- scaling

ScaledPicture scalePictureToJpeg(const QString& source, const QString& target, int quality, int maxWidth) {
    QImageReader reader(source);
    reader.setAutoTransform(true);
    QSize stored = reader.size();
    if (!stored.isValid()) return {{}, QStringLiteral("not a picture: ") + reader.errorString()};
    // A picture turned by its camera tag is as wide as it is stored high.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    // The reader gives the size as stored, before turning: 4000 × 3000 with a quarter turn is
    // shown 3000 wide.
    const int shownWidth = turned ? stored.height() : stored.width();
    // A limit of 0 or less means none, and a narrower picture is never enlarged.
    if (maxWidth > 0 && shownWidth > maxWidth) {
        const double factor = double(maxWidth) / shownWidth;
        QSize scaled(qRound(stored.width() * factor), qRound(stored.height() * factor));
        // Scaling applies before the turn, so the stored height becomes the shown width. With a
        // limit of 1500 the example above is read at 2000 × 1500 and comes out 1500 × 2000.
        // Setting the side outright keeps rounding from missing the limit.
        if (turned)
            scaled.setHeight(maxWidth);
        else
            scaled.setWidth(maxWidth);
        // The JPEG decoder skips the detail it would throw away: far less work than a full decode.
        reader.setScaledSize(scaled.expandedTo(QSize(1, 1)));
    }
    QImage image = reader.read();
    if (image.isNull()) return {{}, QStringLiteral("cannot decode: ") + reader.errorString()};
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: see-through parts become white, not black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        painter.end();
        image = flat;
    }
    // The format is named, so it does not depend on the target's suffix.
    QImageWriter writer(target, "jpeg");
    writer.setQuality(quality);
    if (!writer.write(image)) return {{}, QStringLiteral("cannot write: ") + writer.errorString()};
    return {target, {}};
}

// The source is taken by value: the coroutine keeps its own copy while suspended, even if the
// caller's string is gone.
QCoro::Task<QString> preparePickedPicture(QString source, int quality, int maxWidth) {
    QString target;
    try {
        target = newPickedPicturePath();
    } catch (const QuorvaneError&) {
        throw PickError{QStringLiteral("no private temporary folder")};
    }
    // Captures copies, so the work does not depend on this coroutine's variables.
    const auto work = [source, target, quality, maxWidth] {
        return scalePictureToJpeg(source, target, quality, maxWidth);
    };
    const ScaledPicture result = co_await runAside(work);
    // An empty path is how the scaling reports failure; its text becomes the error the caller
    // catches.
    if (result.path.isEmpty()) throw PickError{result.error};
    co_return result.path;
}
