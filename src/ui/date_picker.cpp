#include "ui/date_picker.h"

#include "ui/dialogs.h"
#include "ui/overlay_host.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QPointer>
#include <QTimeEdit>

QDate dateWithin(const QDate& initial, const QDate& first, const QDate& last) {
    if (!initial.isValid()) return last;
    if (first.isValid() && initial < first) return first;
    if (last.isValid() && initial > last) return last;
    return initial;
}

QCalendarWidget* makeDateCalendar(const DatePickOptions& options) {
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(options.name);
    // Month and day names in the product's language, whatever the machine's locale.
    calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    if (options.first.isValid()) calendar->setMinimumDate(options.first);
    if (options.last.isValid()) calendar->setMaximumDate(options.last);
    calendar->setSelectedDate(dateWithin(options.initial, options.first, options.last));
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setFirstDayOfWeek(Qt::Monday);
    return calendar;
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, DatePickOptions options) {
    QPointer<QWidget> self(context);
    QCalendarWidget* calendar = makeDateCalendar(options);
    auto* card = new DialogCard(options.title);
    card->setObjectName(QStringLiteral("datePickerCard"));
    card->setContent(calendar);
    OverlayEntry* entry = openDialog(context, card);
    if (!entry) co_return std::nullopt; // the card went with it
    QPointer<OverlayEntry> guard(entry);
    card->addAction(QStringLiteral("Отмена"), TextRole::Subtle, [guard] {
        if (guard) guard->dismiss();
    });
    // Read as the dialog closes: the card goes away with it.
    card->addAction(options.confirm, TextRole::Accent, [guard, calendar] {
        if (guard) guard->close(QVariant(calendar->selectedDate()));
    });
    const QVariant chosen = co_await OverlayEntry::waitClosed(entry);
    if (!self || !chosen.isValid()) co_return std::nullopt;
    co_return chosen.toDate();
}

QTimeEdit* makeTimeClock(const TimePickOptions& options) {
    const QTime initial = options.initial.isValid() ? options.initial : QTime(0, 0);
    auto* clock = new QTimeEdit(QTime(initial.hour(), initial.minute()));
    clock->setObjectName(options.name);
    clock->setDisplayFormat(QStringLiteral("HH:mm"));
    return clock;
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, TimePickOptions options) {
    QPointer<QWidget> self(context);
    QTimeEdit* clock = makeTimeClock(options);
    auto* card = new DialogCard(options.title);
    card->setObjectName(QStringLiteral("timePickerCard"));
    card->setContent(clock);
    OverlayEntry* entry = openDialog(context, card);
    if (!entry) co_return std::nullopt;
    QPointer<OverlayEntry> guard(entry);
    card->addAction(QStringLiteral("Отмена"), TextRole::Subtle, [guard] {
        if (guard) guard->dismiss();
    });
    card->addAction(options.confirm, TextRole::Accent, [guard, clock] {
        if (guard) guard->close(QVariant(clock->time()));
    });
    const QVariant chosen = co_await OverlayEntry::waitClosed(entry);
    if (!self || !chosen.isValid()) co_return std::nullopt;
    const QTime time = chosen.toTime();
    co_return QTime(time.hour(), time.minute());
}
