/*
 * Resolves stored appearance ids and wallpaper numbers against the constant tables, and turns
 * custom frames into JSON and back. Reading a frame is lenient with numbers and switches, but a
 * colour of the wrong type raises FormatError and ends the whole read. toJson and fromJson share
 * their short keys, so both must change together or stored frames lose values.
 */
#include "core/look_options.h"
#include "core/errors.h"

#include <QJsonValue>
#include <algorithm>
#include <cmath>

QString effectiveChoice(LookChoices choices, const QString& id, bool premium) {
    // Read before the search, so the list must hold at least one entry.
    const QString first = QString::fromLatin1(choices.front().id);
    for (const LookChoice& c : choices) {
        if (id == QLatin1StringView(c.id)) return c.premium && !premium ? first : id;
    }
    return first;
}

bool wallpaperNeedsPremium(int number) {
    // Number 105 gives index 5, a free picture, and 106 gives index 6, a premium one. A number
    // past the table, such as 114, falls through to the gradient test and needs no premium.
    const int picture = number - kFirstImageWallpaper;
    if (picture >= 0 && picture < int(std::size(pictureWallpaperChoices)))
        return pictureWallpaperChoices[picture].premium;
    // The premium gradients.
    return number >= 8 && number <= 11;
}

const QList<QRgb> accentColors = {0xFF7C6CFF, 0xFF3B82F6, 0xFF10B981, 0xFFEC4899, 0xFFF59E0B, 0xFF64748B};
const QList<QRgb> premiumAccentColors = {0xFFE11D48, 0xFF06B6D4, 0xFFA855F7, 0xFFD4AF37};
const QList<QRgb> nameColors = {0xFF7C6CFF, 0xFF3B82F6, 0xFF10B981, 0xFFEC4899, 0xFFF59E0B,
                                0xFFEF4444, 0xFF14B8A6, 0xFFA855F7, 0xFF64748B};

namespace {

QRgb readColour(const QJsonObject& map, const char* key, QRgb fallback) {
    const QJsonValue v = map.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return fallback;
    if (!v.isDouble())
        throw FormatError(QStringLiteral("frame colour %1 is not a number").arg(QLatin1String(key)));
    // The low 32 bits of the integer part, as for any integer colour value; a huge number stays defined.
    const double low = std::fmod(std::trunc(v.toDouble()), 4294967296.0);
    // fmod keeps the sign, so -1 has to be shifted up to 4294967295 and reads as 0xFFFFFFFF.
    return QRgb(quint32(qint64(low < 0 ? low + 4294967296.0 : low)));
}

// Only an explicit false switches off. A missing key or a value of another type reads as true,
// which matches the defaults of both flags in FrameCustom.
bool readFlag(const QJsonObject& map, const char* key) {
    const QJsonValue v = map.value(QLatin1String(key));
    return !(v.isBool() && !v.toBool());
}

double readClamped(const QJsonObject& map, const char* key, double fallback, double low, double high) {
    const QJsonValue v = map.value(QLatin1String(key));
    const double d = v.isDouble() ? v.toDouble() : fallback;
    return std::clamp(d, low, high);
}

} // namespace

QJsonObject FrameCustom::toJson() const {
    // Widened to qint64 so the colour stays a positive number: 0xFF7C6CFF is written as
    // 4286344447.
    return QJsonObject{{"c1", qint64(c1)}, {"c2", qint64(c2)}, {"two", twoColors}, {"w", width},
                       {"r", radius},      {"g", glow},        {"f", fill},        {"a", animated}};
}

FrameCustom FrameCustom::fromJson(const QJsonObject& map) {
    FrameCustom f; // a missing value keeps its default
    f.c1 = readColour(map, "c1", f.c1);
    f.c2 = readColour(map, "c2", f.c2);
    f.twoColors = readFlag(map, "two");
    f.animated = readFlag(map, "a");
    f.width = readClamped(map, "w", f.width, 0.5, 4);
    f.radius = readClamped(map, "r", f.radius, 6, 32);
    f.glow = readClamped(map, "g", f.glow, 0, 1);
    f.fill = readClamped(map, "f", f.fill, 0, 1);
    return f;
}

// Changed values are taken as given; the ranges are applied only in fromJson.
FrameCustom FrameCustom::copyWith(const Changes& changes) const {
    FrameCustom f = *this;
    f.c1 = changes.c1.value_or(c1);
    f.c2 = changes.c2.value_or(c2);
    f.twoColors = changes.twoColors.value_or(twoColors);
    f.width = changes.width.value_or(width);
    f.radius = changes.radius.value_or(radius);
    f.glow = changes.glow.value_or(glow);
    f.fill = changes.fill.value_or(fill);
    f.animated = changes.animated.value_or(animated);
    return f;
}
