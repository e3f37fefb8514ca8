/*
 * Reads a platform's release from the server's map and turns it into the text shown for it.
 * Accessors look their field up at each call, so nothing has to be kept in step when `map` is
 * replaced.
 */
#include "admin/release_entry.h"

#include "core/record_readers.h"
#include "core/text_bounds.h"

#include <cmath>

namespace {

constexpr qint64 kMebibyte = 1024 * 1024;

} // namespace

const QList<ReleasePlatform>& releasePlatforms() {
    // Built once and kept until the program ends, so the pointers releasePlatformOf() returns stay
    // valid.
    static const QList<ReleasePlatform> table{
        {QStringLiteral("android"), QStringLiteral("Телефон (Android)"), bold(icons::deviceMobile),
         QStringLiteral("apk")},
        {QStringLiteral("windows"), QStringLiteral("Компьютер (Windows)"), bold(icons::desktop),
         QStringLiteral("exe")},
    };
    return table;
}

const ReleasePlatform* releasePlatformOf(const QString& key) {
    for (const ReleasePlatform& platform : releasePlatforms())
        if (platform.key == key) return &platform;
    return nullptr;
}

// A missing build and an explicit null both mean unpublished; statusLine() tests this before it
// reads any number.
bool ReleaseEntry::published() const {
    const QJsonValue build = map.value(QLatin1String("build"));
    return !build.isUndefined() && !build.isNull();
}

QString ReleaseEntry::version() const {
    return admin::textOrNumber(map.value(QLatin1String("version")), textbounds::kName);
}

QString ReleaseEntry::notes() const {
    return admin::textOrNumber(map.value(QLatin1String("notes")), textbounds::kBody);
}

std::optional<qint64> ReleaseEntry::fileSize() const {
    return admin::optionalWhole(records::mapOf(map.value(QLatin1String("file"))), "size");
}

// Only strings count as times. With neither present the result is null, which releaseDate() shows
// as a dash.
QJsonValue ReleaseEntry::time() const {
    const QJsonValue released = map.value(QLatin1String("released_at"));
    if (released.isString()) return released;
    const QJsonValue uploaded =
        records::mapOf(map.value(QLatin1String("file"))).value(QLatin1String("uploaded_at"));
    return uploaded.isString() ? uploaded : QJsonValue();
}

QString ReleaseEntry::statusLine() const {
    if (!published()) return QStringLiteral("Ещё не выкладывали");
    QString line =
        QStringLiteral("Версия ") + version() + QStringLiteral(" · сборка ") + QString::number(build());
    if (hasFile()) line += QStringLiteral(" · ") + releaseSize(fileSize());
    return line;
}

// 524288 bytes give "512 КБ" and 1048576 give "1.0 МБ". Kilobytes are rounded to whole numbers, so
// one byte below a mebibyte reads "1024 КБ".
QString releaseSize(std::optional<qint64> bytes) {
    if (!bytes) return {};
    if (*bytes < kMebibyte)
        return QString::number(std::llround(double(*bytes) / 1024.0)) + QStringLiteral(" КБ");
    return QString::number(double(*bytes) / double(kMebibyte), 'f', 1) + QStringLiteral(" МБ");
}

QString releaseDate(const QJsonValue& value) {
    const QString text = adminDate(value);
    return text.isEmpty() ? QStringLiteral("—") : text;
}
