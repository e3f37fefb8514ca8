// The platform's pickers behind one replaceable object: images, a video, an audio file and any file. The
// product asks the system's file dialog, awaited without a nested event loop; tests install a fake that
// answers at once.
#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QWidget;

class FilePickers {
public:
    virtual ~FilePickers() = default;

    // Chosen paths, in the order given; nothing when cancelled. Raises when the picker cannot open.
    virtual QCoro::Task<std::optional<QStringList>> pickImages(QWidget* context, bool multiple);
    virtual QCoro::Task<std::optional<QString>> pickVideo(QWidget* context, bool camera);
    virtual QCoro::Task<std::optional<QString>> pickFile(QWidget* context);
    // One file whose name ends in one of the extensions (given without the dot: "png", "mp4").
    virtual QCoro::Task<std::optional<QString>> pickFileOf(QWidget* context, QStringList extensions);
    // `title` heads the dialog.
    virtual QCoro::Task<std::optional<QString>> pickAudio(QWidget* context, QString title);

    static FilePickers& instance();
    // Replaces the process-wide pickers (tests); null puts the system's back.
    static void install(std::unique_ptr<FilePickers> pickers);
};
