#include "ui/date_picker.h"

#include "ui/dialogs.h"
#include "ui/overlay_host.h"

#include <QCalendarWidget>
#include <QPointer>

QDate dateWithin(const QDate& initial, const QDate& first, const QDate& last) {
    if (!initial.isValid()) return last;
    if (first.isValid() && initial < first) return first;
    if (last.isValid() && initial > last) return last;
    return initial;
}

QCalendarWidget* makeDateCalendar(const DatePickOptions& options) {
    auto* calendar = new QCalendarWidget;
    calendar->setObjectName(options.name);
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
    card->addAction(QStringLiteral("Готово"), TextRole::Accent, [guard, calendar] {
        if (guard) guard->close(QVariant(calendar->selectedDate()));
    });
    const QVariant chosen = co_await OverlayEntry::waitClosed(entry);
    if (!self || !chosen.isValid()) co_return std::nullopt;
    co_return chosen.toDate();
}
