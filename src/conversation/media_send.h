// What leaves the composer besides texts: local files behind a provisional message, GIFs, locations and
// contacts; and the rules they follow (kinds by extension, the location and contact texts, dropped items).
#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// At most this many files go in one pick or drop.
inline constexpr int kMaxFilesAtOnce = 10;

// "image", "video" or "file" by the name's extension, compared in lower case.
QString mediaKindForName(const QString& fileName);

// Latitude and longitude joined by a comma, each the shortest decimal that reads back as the same
// number; a whole number keeps one decimal place ("55.0").
QString locationText(double latitude, double longitude);

// {"name":…,"handle":…,"id":…} in that order, compact, non-ASCII characters as they are.
QString contactText(const QJsonObject& user);

// What a drop sends: the local files that are not folders, the first ten of them.
struct DropPlan {
    QStringList files;
    bool hadFolders = false;
    bool tooMany = false;
};
DropPlan planDrop(const QList<QUrl>& urls);
