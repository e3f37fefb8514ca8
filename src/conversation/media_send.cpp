/*
 * Works out what a send needs from raw inputs: a kind from a file name, message texts from
 * coordinates or a user's JSON, and a list of paths from dropped URLs. The functions share no
 * state and need no order of calls.
 */
#include "conversation/media_send.h"

#include "chats/user_picker.h"
#include "core/api.h"
#include "core/record_readers.h"

#include <QFileInfo>
#include <QSet>

QString mediaKindForName(const QString& fileName) {
    static const QSet<QString> images{"jpg", "jpeg", "png", "gif", "webp", "bmp", "heic"};
    static const QSet<QString> videos{"mp4", "mov", "m4v", "webm", "mkv", "avi", "3gp"};
    // Only the last dot counts: "a.tar.gz" is judged by "gz", and a name ending in a dot has an
    // empty extension, which falls through to "file".
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return QStringLiteral("file");
    const QString extension = fileName.mid(dot + 1).toLower();
    if (images.contains(extension)) return QStringLiteral("image");
    if (videos.contains(extension)) return QStringLiteral("video");
    return QStringLiteral("file");
}

namespace {

using records::textOf;

QString coordinateText(double value) {
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.'))) text += QStringLiteral(".0");
    return text;
}

} // namespace

QString locationText(double latitude, double longitude) {
    return coordinateText(latitude) + QLatin1Char(',') + coordinateText(longitude);
}

QString contactText(const QJsonObject& user) {
    const JsonBody body{{QStringLiteral("name"), userName(user)},
                        {QStringLiteral("handle"), textOf(user, "handle")},
                        {QStringLiteral("id"), textOf(user, "id")}};
    return QString::fromUtf8(body.toJson());
}

DropPlan planDrop(const QList<QUrl>& urls) {
    DropPlan plan;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isDir()) {
            plan.hadFolders = true;
            continue;
        }
        // This check comes after the folder test, so folders take no places. The loop goes on past
        // the limit, so a later folder still sets hadFolders.
        if (plan.files.size() == kMaxFilesAtOnce) {
            plan.tooMany = true;
            continue;
        }
        plan.files.append(path);
    }
    return plan;
}
