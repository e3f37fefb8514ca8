/*
 * Turns a picture file into a JPEG copy no wider than a limit. The picture is decoded, narrowed,
 * flattened if it has an alpha channel and written under a fresh name in the private temporary
 * folder. A failed read, folder or write gives nothing.
 */
#include "ui/image_step.h"

#include "core/errors.h"
#include "core/io/local_files_io.h"

#include <QDateTime>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

ImageStepSize photoStepFor(const QString& uploadQuality) {
    if (uploadQuality == QLatin1String("high")) return {95, 2560};
    if (uploadQuality == QLatin1String("economy")) return {55, 1280};
    return {80, 2560};
}

std::optional<QString> scaleImageForUpload(const QString& path, ImageStepSize size) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    if (original.isValid() && original.width() > size.maxWidth) {
        // Multiplied in 64 bits before dividing: 4000x3000 at a limit of 2560 gives 3000 * 2560 /
        // 4000 = 1920. A very flat picture keeps a height of 1.
        const int height = qMax(1, int(qint64(original.height()) * size.maxWidth / original.width()));
        reader.setScaledSize(QSize(size.maxWidth, height));
    }
    QImage image = reader.read();
    if (image.isNull()) return std::nullopt;
    // The size checked above is from before the auto transform: a 2000x3000 file turned by a
    // quarter comes out 3000 wide and is narrowed only here.
    if (image.width() > size.maxWidth) image = image.scaledToWidth(size.maxWidth, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG has no transparency: what was see-through becomes white, not black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }
    QString dir;
    try {
        dir = privateTempDir();
    } catch (const QuorvaneError&) {
        return std::nullopt;
    }
    // Several photos of one pick are scaled within one millisecond: a counter keeps their names apart.
    static int made = 0;
    const QString out =
        QDir(dir).filePath(QString::number(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char('_') +
                           QString::number(++made) + QStringLiteral("_upload.jpg"));
    QImageWriter writer(out, "jpg");
    writer.setQuality(size.quality);
    if (!writer.write(image)) return std::nullopt;
    return out;
}
