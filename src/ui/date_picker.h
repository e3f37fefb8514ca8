// The date picker: a month calendar in a dialog card with "Отмена" and "Готово", limited to a range.
#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <optional>

class QCalendarWidget;
class QWidget;

struct DatePickOptions {
    QString title;
    QDate first; // the earliest date offered
    QDate last;  // the latest date offered
    QDate initial;
    QString name = QStringLiteral("datePicker"); // the calendar's object name
};

// `initial` held within [first, last]; an invalid one gives `last`.
QDate dateWithin(const QDate& initial, const QDate& first, const QDate& last);

// The calendar the dialog shows, with the range set and the initial date selected.
QCalendarWidget* makeDateCalendar(const DatePickOptions& options);

// The chosen date, or nothing when the dialog was cancelled or dismissed.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, DatePickOptions options);
