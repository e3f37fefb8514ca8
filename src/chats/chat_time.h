// The time text of a chat row, and the clock the chat list reads (tests set their own).
#pragma once

#include <QDateTime>
#include <functional>
#include <optional>

class ChatClock {
public:
    static QDateTime now();
    // Nothing: the real clock.
    static void setForTests(std::function<QDateTime()> clock);
};

// "09:05" today, "вчера" for the calendar day before, a weekday within 7 days, else "DD.MM";
// empty without a time. Compared in local time by calendar dates, so a clock change does not move
// "yesterday".
QString chatTimeText(const std::optional<QDateTime>& time, const QDateTime& now = ChatClock::now());
