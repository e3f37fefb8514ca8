// The one place where views and services touch files by path.
#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QUrl>

class QMediaPlayer;
class QObject;

bool localExists(const QString& path);
void deleteLocal(const QString& path);

// All bytes of the file; raises FormatError when it cannot be read.
QCoro::Task<QByteArray> readLocalBytes(QString path);

// Writes the bytes to a new "<microseconds>_cover.png" file in the private temporary folder.
QCoro::Task<QString> writeTempBytes(QByteArray bytes);

// The product's private temporary folder: per user, owner-only, under the system temporary directory.
QCoro::Task<QString> tempDirPath();
QString privateTempDir();

// An image decoded from the file, scaled to cacheWidth when given (keeps the aspect ratio).
QImage localImage(const QString& path, int cacheWidth = 0);

// A media source for the platform's players.
QUrl localAudio(const QString& path);

// A video player for the file, owned by parent, with its audio output attached.
QMediaPlayer* localVideo(const QString& path, QObject* parent);
