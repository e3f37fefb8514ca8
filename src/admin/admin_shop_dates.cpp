#include "admin/admin_shop_dates.h"

#include "core/api.h"
#include "ui/date_picker.h"
#include "ui/dialogs.h"
#include "ui/overlay_host.h"

#include <QPointer>
#include <QTimeEdit>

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
    return time->toUTC().toString(Qt::ISODateWithMs);
}

QCoro::Task<std::optional<QDateTime>> pickDateTime(QWidget* context, std::optional<QDateTime> shown) {
    QPointer<QWidget> self(context);
    const QDateTime start = shown && shown->isValid() ? shown->toLocalTime() : QDateTime::currentDateTime();
    const int year = QDate::currentDate().year();
    DatePickOptions options;
    options.first = QDate(year - 1, 1, 1);
    options.last = QDate(year + 3, 1, 1);
    options.initial = start.date();
    options.name = QStringLiteral("shopDatePicker");
    const std::optional<QDate> day = co_await pickDate(context, options);
    if (!self || !day) co_return std::nullopt;

    auto* clock = new QTimeEdit(QTime(start.time().hour(), start.time().minute()));
    clock->setObjectName(QStringLiteral("shopTimePicker"));
    clock->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* card = new DialogCard(QStringLiteral("Время"));
    card->setObjectName(QStringLiteral("shopTimeCard"));
    card->setContent(clock);
    OverlayEntry* entry = openDialog(context, card);
    if (!entry) co_return std::nullopt;
    QPointer<OverlayEntry> guard(entry);
    card->addAction(QStringLiteral("Отмена"), TextRole::Subtle, [guard] {
        if (guard) guard->dismiss();
    });
    // Read as the dialog closes: the card goes away with it.
    card->addAction(QStringLiteral("Готово"), TextRole::Accent, [guard, clock] {
        if (guard) guard->close(QVariant(clock->time()));
    });
    const QVariant time = co_await OverlayEntry::waitClosed(entry);
    if (!self || !time.isValid()) co_return std::nullopt;
    const QTime at = time.toTime();
    co_return QDateTime(*day, QTime(at.hour(), at.minute()));
}

} // namespace admin_shop
