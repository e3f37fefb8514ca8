// The dates of the shop's item and collection editors: their text, their reading from the server's maps,
// their sending, and the date-then-time question that sets them.
#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonValue>
#include <QString>
#include <optional>

class QWidget;

namespace admin_shop {

// The number in decimal, padded to two digits with a leading "0".
QString two(int value);
// "05.03.2026 09:07" in local time; "—" for none.
QString dt(const std::optional<QDateTime>& time);
// A time of an item or collection map, in local time. A time without a zone counts as UTC, as every
// other server time does; anything that is not a readable ISO 8601 text gives none.
std::optional<QDateTime> parse(const QJsonValue& value);
// What a save sends: UTC with milliseconds and "Z" (2026-03-01T09:30:00.000Z), or null.
QJsonValue sendText(const std::optional<QDateTime>& time);

// Asks a day (from 1 January of last year to 1 January three years ahead), then the hours and minutes,
// both starting at `shown` or now. The local time picked (seconds 0); none when either step is
// cancelled or the context went away meanwhile.
QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget* context, std::optional<QDateTime> shown);

} // namespace admin_shop
