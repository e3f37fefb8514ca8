#include "core/record_readers.h"

#include <algorithm>
#include <cmath>

namespace records {

double numberOr(const QJsonObject& map, const char* key, double fallback) {
    const QJsonValue value = map.value(QLatin1StringView(key));
    return value.isDouble() && std::isfinite(value.toDouble()) ? value.toDouble() : fallback;
}

std::optional<qint64> optionalWholeNumberOf(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    if (!std::isfinite(d)) return std::nullopt;
    // Clamped as a double first: the cast of a value beyond 64 bits is undefined.
    const double limit = double(kExactWholeLimit);
    return static_cast<qint64>(std::trunc(std::clamp(d, -limit, limit)));
}

qint64 wholeNumberOf(const QJsonValue& value) {
    return optionalWholeNumberOf(value).value_or(0);
}

std::optional<qint64> wholeNumberIn(const QJsonValue& value, qint64 low, qint64 high) {
    if (!value.isDouble()) return std::nullopt;
    const double cut = std::trunc(value.toDouble());
    // Checked as a double first: the cast of a value beyond 64 bits is undefined.
    if (!std::isfinite(cut) || std::fabs(cut) > double(kExactWholeLimit)) return std::nullopt;
    const auto whole = static_cast<qint64>(cut);
    if (whole < low || whole > high) return std::nullopt;
    return whole;
}

} // namespace records
