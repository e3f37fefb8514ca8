// The date and time pickers: a month calendar limited to a range, and a 24-hour clock, each in a dialog
// card with "Отмена" and its confirming action.
#pragma once

#include <QCoroTask>
#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

class QCalendarWidget;
class QTimeEdit;
class QWidget;

struct DatePickOptions {
    QString title = QStringLiteral("Выбери дату");
    QDate first; // the earliest date offered
    QDate last;  // the latest date offered
    QDate initial;
    QString name = QStringLiteral("datePicker"); // the calendar's object name
    QString confirm = QStringLiteral("Готово");  // "Дальше" when a time is asked next
};

// `initial` held within [first, last]; an invalid one gives `last`.
QDate dateWithin(const QDate& initial, const QDate& first, const QDate& last);

// The calendar the dialog shows, with the range set and the initial date selected.
QCalendarWidget* makeDateCalendar(const DatePickOptions& options);

// The chosen date, or nothing when the dialog was cancelled or dismissed.
QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, DatePickOptions options);

struct TimePickOptions {
    QString title = QStringLiteral("Время");
    QTime initial;                               // an invalid time starts at 00:00
    QString name = QStringLiteral("timePicker"); // the clock's object name
    QString confirm = QStringLiteral("Готово");
};

// The clock the dialog shows: hours and minutes on a 24-hour dial, whatever the system's format.
QTimeEdit* makeTimeClock(const TimePickOptions& options);

// The chosen hour and minute (seconds zero), or nothing when the dialog was cancelled or dismissed.
QCoro::Task<std::optional<QTime>> pickTime(QWidget* context, TimePickOptions options);
