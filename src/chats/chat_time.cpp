/*
 * Turns a time into the short text of a chat row, picking the form by calendar day first and by
 * elapsed time after that. The current time comes from the function set for tests, or from the
 * system clock when none is set.
 */
#include "chats/chat_time.h"
#include "ui/ui_text.h"

#include <QStringList>

namespace {

std::function<QDateTime()>& testClock() {
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

QDateTime ChatClock::now() {
    if (testClock()) return testClock()();
    return QDateTime::currentDateTime();
}

void ChatClock::setForTests(std::function<QDateTime()> clock) {
    testClock() = std::move(clock);
}

QString chatTimeText(const std::optional<QDateTime>& time, const QDateTime& now) {
    if (!time || !time->isValid()) return {};
    const QDateTime local = time->toLocalTime();
    const QDate day = local.date();
    const QDate today = now.toLocalTime().date();
    if (day == today) return dateText(local, DateForm::Clock);
    if (day == today.addDays(-1)) return QStringLiteral("вчера");
    // Elapsed time sets this limit, not dates: 167 hours ago still gives a weekday, exactly 168
    // hours gives day and month.
    if (local.msecsTo(now) < qint64(7) * 24 * 3600 * 1000) {
        static const QStringList names{QStringLiteral("пн"), QStringLiteral("вт"), QStringLiteral("ср"),
                                       QStringLiteral("чт"), QStringLiteral("пт"), QStringLiteral("сб"),
                                       QStringLiteral("вс")};
        return names.value(day.dayOfWeek() - 1);
    }
    return dateText(local, DateForm::DayMonth);
}
