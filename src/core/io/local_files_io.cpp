/*
 * Small helpers that check, delete, read, write and open files by path. The Task functions here
 * never suspend, so their work is finished on the calling thread before the Task is handed back.
 * Temporary writes go through privateTempDir, which checks its folder again on every call.
 */
#include "core/io/local_files_io.h"
#include "core/errors.h"
#include "core/platform.h"

#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaPlayer>

#include <unistd.h>

bool localExists(const QString& path) {
    if (path.isEmpty()) return false;
    return QFileInfo(path).isFile();
}

void deleteLocal(const QString& path) {
    if (!path.isEmpty()) QFile::remove(path);
}

QCoro::Task<QByteArray> readLocalBytes(QString path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw FormatError(file.errorString());
    co_return file.readAll();
}

QString privateTempDir() {
    const QString path = QDir::tempPath() + QStringLiteral("/quorvane-") + QString::number(getuid());
    // The result is not looked at: the checks below decide whether the folder can be used, whoever
    // made it.
    QDir().mkpath(path);
    // Someone else may have made the folder (or a link in its place) first: then it is not ours to use,
    // and its permissions are not ours to change.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir() || info.ownerId() != getuid())
        throw FormatError(QStringLiteral("private temporary folder is not usable"));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

QCoro::Task<QString> tempDirPath() {
    co_return privateTempDir();
}

QCoro::Task<QString> writeTempBytes(QByteArray bytes) {
    const QString dir = privateTempDir();
    qint64 micros = microsSinceEpoch();
    // Shared by all calls: two calls at tick 1000 get 1000 and 1001. The loop then steps past
    // names already on disk.
    static qint64 lastMicros = 0;
    // Two calls within one clock tick still get two files.
    micros = std::max(micros, lastMicros + 1);
    QString path;
    for (;; ++micros) {
        path = dir + QLatin1Char('/') + QString::number(micros) + QStringLiteral("_cover.png");
        if (!QFile::exists(path)) break;
    }
    lastMicros = micros;
    QFile file(path);
    // NewOnly makes the open fail if the name was taken after the exists check, so no file is
    // overwritten.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) throw FormatError(file.errorString());
    if (file.write(bytes) != bytes.size() || !file.flush()) throw FormatError(file.errorString());
    // flush has handed Qt's buffer to the system by now, so fsync covers all the bytes.
    fsync(file.handle());
    co_return path;
}

QImage localImage(const QString& path, int cacheWidth) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (cacheWidth > 0) {
        const QSize size = reader.size();
        // Only shrinks: 4000x3000 with cacheWidth 400 decodes to 400x300. For 4000x5 the height
        // would round down to 0, so it is held at 1.
        if (size.isValid() && size.width() > cacheWidth)
            reader.setScaledSize(QSize(cacheWidth, qMax(1, size.height() * cacheWidth / size.width())));
    }
    return reader.read();
}

QUrl localAudio(const QString& path) {
    return QUrl::fromLocalFile(path);
}

QMediaPlayer* localVideo(const QString& path, QObject* parent) {
    auto* player = new QMediaPlayer(parent);
    player->setAudioOutput(new QAudioOutput(player));
    player->setSource(QUrl::fromLocalFile(path));
    return player;
}
