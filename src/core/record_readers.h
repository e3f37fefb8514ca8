// Defensive readers for the JSON the server sends: a key that is absent or holds another type reads as
// empty, false or the given fallback, never as a converted value.
#pragma once

#include "core/text_bounds.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace records {

// The text; empty for any other type.
inline QString textOf(const QJsonValue& value) {
    return value.isString() ? value.toString() : QString();
}
inline QString textOf(const QJsonObject& map, QLatin1StringView key) {
    return textOf(map.value(key));
}
inline QString textOf(const QJsonObject& map, const char* key) {
    return textOf(map, QLatin1StringView(key));
}

// The text cut to `limit` (one of the textbounds); empty for any other type. Every server text a screen
// shows is read this way, so no hostile size reaches a layout or a store.
inline QString textOf(const QJsonObject& map, const char* key, qsizetype limit) {
    return textbounds::bounded(textOf(map, key), limit);
}
inline QString textOf(const QJsonValue& value, qsizetype limit) {
    return textbounds::bounded(textOf(value), limit);
}

// The text; `fallback` for any other type (an empty text stays empty).
inline QString textOr(const QJsonObject& map, const char* key, const QString& fallback) {
    const QJsonValue value = map.value(QLatin1StringView(key));
    return value.isString() ? value.toString() : fallback;
}

// Nothing unless the value is a text (an empty text included).
inline std::optional<QString> optionalTextOf(const QJsonObject& map, const char* key) {
    const QJsonValue value = map.value(QLatin1StringView(key));
    if (!value.isString()) return std::nullopt;
    return value.toString();
}
inline std::optional<QString> optionalTextOf(const QJsonObject& map, const char* key, qsizetype limit) {
    std::optional<QString> text = optionalTextOf(map, key);
    if (text) *text = textbounds::bounded(*text, limit);
    return text;
}

// An address: nothing unless it is a text of at most textbounds::kLink units, since a cut address is no
// address at all.
inline std::optional<QString> linkOf(const QJsonValue& value) {
    if (!value.isString() || value.toString().size() > textbounds::kLink) return std::nullopt;
    return value.toString();
}
inline std::optional<QString> linkOf(const QJsonObject& map, const char* key) {
    return linkOf(map.value(QLatin1StringView(key)));
}

// Only the boolean true counts.
inline bool flagOf(const QJsonValue& value) {
    return value.isBool() && value.toBool();
}
inline bool flagOf(const QJsonObject& map, QLatin1StringView key) {
    return flagOf(map.value(key));
}
inline bool flagOf(const QJsonObject& map, const char* key) {
    return flagOf(map, QLatin1StringView(key));
}

// The "id" key as a text; empty when absent or a number.
inline QString idOf(const QJsonObject& map) {
    return textOf(map, QLatin1StringView("id"));
}

// "avatar_url" when it is a non-empty text.
inline std::optional<QString> pictureOf(const QJsonObject& map) {
    const QString url = textOf(map, QLatin1StringView("avatar_url"));
    if (url.isEmpty()) return std::nullopt;
    return url;
}

// A person's shown name: the display name, else the username, else "?"; bounded to a name's length.
inline QString nameOf(const QJsonObject& user) {
    const QString display = textOf(user, QLatin1StringView("display_name"));
    if (!display.isEmpty()) return textbounds::bounded(display, textbounds::kName);
    const QString username = textOf(user, QLatin1StringView("username"));
    return username.isEmpty() ? QStringLiteral("?") : textbounds::bounded(username, textbounds::kName);
}

// The map; empty for any other type.
inline QJsonObject mapOf(const QJsonValue& value) {
    return value.isObject() ? value.toObject() : QJsonObject();
}

// A finite number; `fallback` for anything else.
double numberOr(const QJsonObject& map, const char* key, double fallback);

// The bound of whole numbers a server number carries exactly (a double is exact up to 2^53).
inline constexpr qint64 kExactWholeLimit = 9'000'000'000'000'000;

// A whole number: a fraction is cut, a value beyond ±kExactWholeLimit saturates there; nothing for another
// type or a value that is not finite. The one saturation rule for every whole number the server sends.
std::optional<qint64> optionalWholeNumberOf(const QJsonValue& value);

// The same, with 0 for anything that is not a finite number.
qint64 wholeNumberOf(const QJsonValue& value);

// A whole number from `low` to `high` (a fraction is cut); nothing for another type, a value that is not
// finite, or one outside the range, so that the caller can tell an unreadable value from a small one.
std::optional<qint64> wholeNumberIn(const QJsonValue& value, qint64 low, qint64 high);

} // namespace records
