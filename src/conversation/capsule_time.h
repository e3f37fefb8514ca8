// When a time capsule opens: the preset choices and the sheet (with the custom date and time dialogs)
// that picks one.
#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

struct CapsulePreset {
    QString label;
    QDateTime time;
};

// The six presets in order, measured from `now` (local time).
QList<CapsulePreset> capsulePresets(const QDateTime& now);

// The same day, hour and minute `months` calendar months on; a day past the month's end rolls over
// into the month after (31 January plus one month is 2 or 3 March).
QDateTime rollingMonthsAhead(const QDateTime& from, int months);

// A custom time must lie at least this far ahead.
constexpr int kCapsuleMinLeadS = 60;

// The sheet of presets and "Выбрать дату и время"; none when dismissed or refused.
QCoro::Task<std::optional<QDateTime>> pickCapsuleTime(QWidget* context, std::function<QDateTime()> now);
