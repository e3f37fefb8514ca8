// What the release tab and the publishing page both read: the client platforms and a platform's
// current release as the server sends it.
#pragma once

#include "admin/admin_common.h"
#include "ui/glyph.h"
#include "ui/icons.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

// A client platform a build is published for.
struct ReleasePlatform {
    QString key;
    QString label;
    Glyph icon;
    QString extension; // of its installer, without the dot
};
// Android first, then Windows.
const QList<ReleasePlatform>& releasePlatforms();
// Nothing for a key that is not in the table.
const ReleasePlatform* releasePlatformOf(const QString& key);
// The icon of a platform the table does not know.
inline constexpr Glyph kUnknownPlatformIcon = bold(icons::downloadSimple);

// One platform's current release, read from the server's map.
struct ReleaseEntry {
    QJsonObject map;

    // Published exactly when it carries a build number.
    bool published() const;
    qint64 build() const { return admin::whole(map, "build"); }
    QString version() const;
    QString notes() const;
    bool mandatory() const { return admin::flag(map, "mandatory"); }
    bool hasFile() const { return map.value(QLatin1String("file")).isObject(); }
    std::optional<qint64> fileSize() const;
    // When it was published, else when its file came.
    QJsonValue time() const;
    // "Версия 1.0.1 · сборка 8 · 4.8 МБ", or "Ещё не выкладывали".
    QString statusLine() const;
};

// A byte count as "512 КБ" below a mebibyte, "4.8 МБ" from one on; empty for no value.
QString releaseSize(std::optional<qint64> bytes);
// A server time as "05.03.2026 14:07", "—" when missing or unreadable.
QString releaseDate(const QJsonValue& value);
