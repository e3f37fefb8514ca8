/*
 * Moves shop times between three forms: the server's JSON becomes an optional QDateTime, that
 * becomes local text for display, and on saving it becomes UTC text. The picker's local result can
 * go straight to sendText, which does the conversion. Both output functions treat an invalid time
 * like an absent one.
 */
#include "admin/admin_shop_dates.h"

#include "core/api.h"
#include "ui/date_picker.h"

#include <QPointer>

namespace admin_shop {

QString two(int value) {
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

QString dt(const std::optional<QDateTime>& time) {
    if (!time || !time->isValid()) return QStringLiteral("—");
    const QDateTime local = time->toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    return two(d.day()) + QLatin1Char('.') + two(d.month()) + QLatin1Char('.') + QString::number(d.year()) +
           QLatin1Char(' ') + two(t.hour()) + QLatin1Char(':') + two(t.minute());
}

std::optional<QDateTime> parse(const QJsonValue& value) {
    return parseServerTime(value);
}

QJsonValue sendText(const std::optional<QDateTime>& time) {
    if (!time || !time->isValid()) return QJsonValue::Null;
    // The same moment is sent whatever zone the value carries: 12:30 picked at UTC+3 goes out as
    // 09:30:00.000Z.
    return time->toUTC().toString(Qt::ISODateWithMs);
}

QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget* context, std::optional<QDateTime> shown) {
    // The context can be destroyed while a picker is open, so it is tested after each wait, before
    // it is used again.
    QPointer<QWidget> self(context);
    const QDateTime start = shown && shown->isValid() ? shown->toLocalTime() : QDateTime::currentDateTime();
    const int year = QDate::currentDate().year();
    DatePickOptions options;
    options.first = QDate(year - 1, 1, 1);
    options.last = QDate(year + 3, 1, 1);
    options.initial = start.date();
    options.name = QStringLiteral("shopDatePicker");
    options.confirm = QStringLiteral("Дальше");
    const std::optional<QDate> day = co_await pickDate(context, options);
    if (!self || !day) co_return std::nullopt;
    const std::optional<QTime> time = co_await pickTime(
        context, TimePickOptions{.initial = start.time(), .name = QStringLiteral("shopTimePicker")});
    if (!self || !time) co_return std::nullopt;
    co_return QDateTime(*day, *time);
}

} // namespace admin_shop
