/*
 * Asks the user for a date or a time in a modal card and returns the answer through a coroutine.
 * pickDate() and pickTime() follow the same path: build the input widget, put it in a DialogCard,
 * open that as an overlay and wait for it to close. The confirm button closes the overlay with the
 * value, while cancelling leaves the result invalid, which becomes nullopt. The calendar restyles
 * itself when the theme changes.
 */
#include "ui/date_picker.h"

#include "ui/dialogs.h"
#include "ui/fonts.h"
#include "ui/glyph.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/text_label.h"
#include "ui/theme.h"
#include "ui/ui_common.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QPointer>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QToolButton>

namespace {

// The calendar in the theme's colours and type: the month title and arrows on the card, weekends like
// other days, the chosen day on the accent, days out of range faded.
void styleCalendar(QCalendarWidget* calendar) {
    // Colours are read afresh on each call, so running this again after a theme change replaces
    // the earlier formats, style sheet and arrows.
    const Theme& theme = Theme::current();
    const QColor text = roleColor(TextRole::Main);
    const QColor subtle = subtleText();
    const QColor accent = accentColor();
    QTextCharFormat day;
    day.setForeground(text);
    day.setFont(uiFont(14, 500));
    // QCalendarWidget paints weekends in red by default; an explicit format for both days
    // overrides that.
    for (const Qt::DayOfWeek weekday : {Qt::Saturday, Qt::Sunday})
        calendar->setWeekdayTextFormat(weekday, day);
    QTextCharFormat header;
    header.setForeground(subtle);
    header.setFont(uiFont(12, 700));
    calendar->setHeaderTextFormat(header);
    calendar->setStyleSheet(
        QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; }"
                       "QCalendarWidget QToolButton { color: %2; background: transparent; border: none;"
                       " font-weight: 800; font-size: 15px; padding: 4px 8px; }"
                       "QCalendarWidget QToolButton::menu-indicator { image: none; width: 0; }"
                       "QCalendarWidget QSpinBox { color: %2; background: %1; border: none;"
                       " font-weight: 800; font-size: 15px; selection-background-color: %3; }"
                       "QCalendarWidget QAbstractItemView { background: %1; color: %2; outline: 0;"
                       " selection-background-color: %3; selection-color: %4; }"
                       "QCalendarWidget QAbstractItemView:disabled { color: %5; }")
            .arg(theme.surface.name(), text.name(), accent.name(), theme.onAccent.name(), subtle.name()));
    // The arrows are found by the object names Qt gives its internal buttons. If a name is not
    // found, that button keeps its standard icon.
    const auto arrow = [calendar, subtle](const char* name, char32_t icon) {
        if (auto* button = calendar->findChild<QToolButton*>(QLatin1String(name)))
            button->setIcon(QIcon(glyphPixmap(bold(icon), 18, subtle, calendar->devicePixelRatioF())));
    };
    arrow("qt_calendar_prevmonth", icons::caretLeft);
    arrow("qt_calendar_nextmonth", icons::caretRight);
}

} // namespace

// Clamps a date to an optional range, where an invalid bound means no limit on that side. With a
// range from the 10th to the 20th of a month, the 3rd gives the 10th and the 25th gives the 20th.
// Without a valid initial date the last one is returned, which is itself invalid when no upper
// limit is set.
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
    // Only valid limits are set; otherwise the calendar keeps its own default range.
    if (options.first.isValid()) calendar->setMinimumDate(options.first);
    if (options.last.isValid()) calendar->setMaximumDate(options.last);
    calendar->setSelectedDate(dateWithin(options.initial, options.first, options.last));
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setFirstDayOfWeek(Qt::Monday);
    styleCalendar(calendar);
    // The calendar is the context object, so the connection ends with it and the lambda does not
    // run on a deleted widget.
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, calendar,
                     [calendar] { styleCalendar(calendar); });
    return calendar;
}

QCoro::Task<std::optional<QDate>> pickDate(QWidget* context, DatePickOptions options) {
    // The context widget may be deleted while the dialog is open. The result is then dropped, so
    // the caller does not go on with a choice for a widget that is gone.
    QPointer<QWidget> self(context);
    QCalendarWidget* calendar = makeDateCalendar(options);
    auto* card = new DialogCard(options.title);
    card->setObjectName(QStringLiteral("datePickerCard"));
    card->setContent(calendar);
    OverlayEntry* entry = openDialog(context, card);
    if (!entry) co_return std::nullopt; // the card went with it
    // The entry can be gone by the time a button is pressed, so both actions check the guard
    // before using it.
    QPointer<OverlayEntry> guard(entry);
    card->addAction(QStringLiteral("Отмена"), TextRole::Subtle, [guard] {
        if (guard) guard->dismiss();
    });
    // Read as the dialog closes: the card goes away with it.
    card->addAction(options.confirm, TextRole::Accent, [guard, calendar] {
        if (guard) guard->close(QVariant(calendar->selectedDate()));
    });
    const QVariant chosen = co_await OverlayEntry::waitClosed(entry);
    // Dismissing closes without a valid value, which is how a cancel is told from a chosen date.
    if (!self || !chosen.isValid()) co_return std::nullopt;
    co_return chosen.toDate();
}

QTimeEdit* makeTimeClock(const TimePickOptions& options) {
    // Without a valid initial time the clock starts at midnight. Seconds are cut off, since only
    // hours and minutes are shown.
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
    // The time is read from the editor at the moment of the press, while the card still exists.
    card->addAction(options.confirm, TextRole::Accent, [guard, clock] {
        if (guard) guard->close(QVariant(clock->time()));
    });
    const QVariant chosen = co_await OverlayEntry::waitClosed(entry);
    if (!self || !chosen.isValid()) co_return std::nullopt;
    const QTime time = chosen.toTime();
    // Rebuilt from hour and minute so that the caller gets whole minutes: 14:35:20 would come back
    // as 14:35:00.
    co_return QTime(time.hour(), time.minute());
}
