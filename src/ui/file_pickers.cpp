#include "ui/file_pickers.h"

#include <QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <stdexcept>

namespace {

std::unique_ptr<FilePickers>& current() {
    static std::unique_ptr<FilePickers> pickers;
    return pickers;
}

// The system's open dialog, awaited without a nested event loop.
QCoro::Task<std::optional<QStringList>> openDialog(QWidget* context, QString filter, bool multiple) {
    QPointer<QFileDialog> dialog(new QFileDialog(context ? context->window() : nullptr));
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!filter.isEmpty()) dialog->setNameFilter(filter);
    dialog->setDirectory(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
    dialog->open();
    const int outcome = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog) co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (outcome != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
    co_return files;
}

} // namespace

QCoro::Task<std::optional<QStringList>> FilePickers::pickImages(QWidget* context, bool multiple) {
    co_return co_await openDialog(
        context, QStringLiteral("Изображения (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.heic)"), multiple);
}

QCoro::Task<std::optional<QString>> FilePickers::pickVideo(QWidget* context, bool camera) {
    // No camera capture on the desktop: recording goes through the gallery's files too.
    Q_UNUSED(camera);
    const std::optional<QStringList> files = co_await openDialog(
        context, QStringLiteral("Видео (*.mp4 *.mov *.m4v *.webm *.mkv *.avi *.3gp)"), false);
    if (!files) co_return std::nullopt;
    co_return files->first();
}

QCoro::Task<std::optional<QString>> FilePickers::pickFile(QWidget* context) {
    const std::optional<QStringList> files = co_await openDialog(context, QString(), false);
    if (!files) co_return std::nullopt;
    co_return files->first();
}

FilePickers& FilePickers::instance() {
    std::unique_ptr<FilePickers>& pickers = current();
    if (!pickers) pickers = std::make_unique<FilePickers>();
    return *pickers;
}

void FilePickers::install(std::unique_ptr<FilePickers> pickers) {
    current() = std::move(pickers);
}
