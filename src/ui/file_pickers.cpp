/*
 * Lets the user choose files in the system's open dialog and hands the paths back through
 * coroutines. Each pick method describes its dialog in a DialogSpec and awaits openDialog(), which
 * suspends until the dialog finishes and turns a cancel or a vanished dialog into an empty
 * optional. The methods that want one file then take the first path of the list. The object that
 * answers is process-wide: instance() creates it on demand and install() swaps it.
 */
#include "ui/file_pickers.h"

#include "core/signal_wait.h"

#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>
#include <stdexcept>

namespace {

std::unique_ptr<FilePickers>& current() {
    static std::unique_ptr<FilePickers> pickers;
    return pickers;
}

struct DialogSpec {
    QString filter;
    bool multiple = false;
    QString title;
    QStandardPaths::StandardLocation folder = QStandardPaths::PicturesLocation;
};

// The system's open dialog, awaited without a nested event loop.
QCoro::Task<std::optional<QStringList>> openDialog(QWidget* context, DialogSpec spec) {
    // The dialog is a child of the context's window and can die with it during the wait, hence the
    // guarded pointer. The spec comes by value, so the suspended coroutine owns its own copy.
    QPointer<QFileDialog> dialog(new QFileDialog(context ? context->window() : nullptr, spec.title));
    dialog->setFileMode(spec.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (!spec.filter.isEmpty()) dialog->setNameFilter(spec.filter);
    dialog->setDirectory(QStandardPaths::writableLocation(spec.folder));
    dialog->open();
    const auto outcome = co_await awaitSignal(dialog.data(), &QFileDialog::finished);
    // Must come before the dialog is used again: once it is gone, the pointer is null.
    if (outcome.gone()) co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    // Released here, ahead of the outcome check, so that a cancelled dialog is deleted too.
    dialog->deleteLater();
    // A returned list therefore holds at least one path, and the callers rely on this when they
    // call first() unchecked.
    if (outcome.arg() != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
    co_return files;
}

} // namespace

QCoro::Task<std::optional<QStringList>> FilePickers::pickImages(QWidget* context, bool multiple) {
    // Named first: a braced temporary inside a co_await expression trips GCC 12.
    const DialogSpec spec{.filter =
                              QStringLiteral("Изображения (*.jpg *.jpeg *.png *.gif *.webp *.bmp *.heic)"),
                          .multiple = multiple};
    co_return co_await openDialog(context, spec);
}

QCoro::Task<std::optional<QString>> FilePickers::pickVideo(QWidget* context, bool camera) {
    // No camera capture on the desktop: recording goes through the gallery's files too.
    Q_UNUSED(camera);
    const DialogSpec spec{.filter = QStringLiteral("Видео (*.mp4 *.mov *.m4v *.webm *.mkv *.avi *.3gp)")};
    const std::optional<QStringList> files = co_await openDialog(context, spec);
    if (!files) co_return std::nullopt;
    co_return files->first();
}

QCoro::Task<std::optional<QString>> FilePickers::pickFile(QWidget* context) {
    // The default spec has an empty filter, so no name filter is set and files of every type are
    // offered.
    const DialogSpec spec;
    const std::optional<QStringList> files = co_await openDialog(context, spec);
    if (!files) co_return std::nullopt;
    co_return files->first();
}

QCoro::Task<std::optional<QString>> FilePickers::pickFileOf(QWidget* context, QStringList extensions) {
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns.append(QStringLiteral("*.") + extension);
    // Extensions "png" and "mp4" give the filter "Файлы (*.png *.mp4)"; the patterns inside the
    // parentheses must be separated by spaces.
    const DialogSpec spec{.filter =
                              QStringLiteral("Файлы (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')')};
    const std::optional<QStringList> files = co_await openDialog(context, spec);
    if (!files) co_return std::nullopt;
    co_return files->first();
}

QCoro::Task<std::optional<QString>> FilePickers::pickAudio(QWidget* context, QString title) {
    const DialogSpec spec{.filter = QStringLiteral("Аудио (*.mp3 *.m4a *.aac *.ogg *.opus *.wav *.flac)"),
                          .title = title,
                          .folder = QStandardPaths::MusicLocation};
    const std::optional<QStringList> files = co_await openDialog(context, spec);
    if (!files) co_return std::nullopt;
    co_return files->first();
}

FilePickers& FilePickers::instance() {
    std::unique_ptr<FilePickers>& pickers = current();
    // Also reached after install() was given null, which is how the default pickers return.
    if (!pickers) pickers = std::make_unique<FilePickers>();
    return *pickers;
}

// Destroys the previous object, so a reference taken earlier from instance() must not be used
// afterwards.
void FilePickers::install(std::unique_ptr<FilePickers> pickers) {
    current() = std::move(pickers);
}
