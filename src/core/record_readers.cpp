#include "core/record_readers.h"

#include <cmath>
#include <limits>

namespace records {

double numberOr(const QJsonObject& map, const char* key, double fallback) {
    const QJsonValue value = map.value(QLatin1StringView(key));
    return value.isDouble() && std::isfinite(value.toDouble()) ? value.toDouble() : fallback;
}

qint64 wholeNumberOf(const QJsonValue& value) {
    if (!value.isDouble()) return 0;
    const double d = value.toDouble();
    // Out-of-range values would be undefined behaviour on the cast.
    if (!std::isfinite(d)) return 0;
    if (d >= 9.0e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.0e18) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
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
