/*
 * Works out when a time capsule opens, either from ready-made presets or from a date and a time
 * picked one after the other. The sheet's rows close it with a value, and the type of that value
 * decides whether the answer is ready or the two dialogs must follow. The clock is a function
 * handed in by the caller and is read again after the sheet and after the dialogs. The context
 * widget may go away during a wait, and then there is no result.
 */
#include "conversation/capsule_time.h"

#include "media/message_media.h"
#include "ui/date_picker.h"
#include "ui/dialogs.h"
#include "ui/icons.h"
#include "ui/overlay_host.h"
#include "ui/theme.h"
#include "ui/tiles.h"
#include "ui/ui_common.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

const QString kCustom = QStringLiteral("custom");

// Seconds become zero, so a time built here lies on a whole minute of local time.
QDateTime atMinute(const QDate& date, int hour, int minute) {
    return QDateTime(date, QTime(hour, minute));
}

// Day `day` of the month that starts at `first`, counted on past its end.
QDate dayRolling(const QDate& first, int day) {
    // Day 1 is `first` itself, hence the minus one: 1 February 2025 with day 31 adds 30 days and
    // gives 3 March 2025.
    return first.addDays(day - 1);
}

class SheetHeading : public QWidget {
public:
    explicit SheetHeading(const QString& text)
        : m_text(text) {
        setFixedHeight(48);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setFont(uiFont(16, 800));
        p.setPen(Theme::current().onSurface);
        p.drawText(rect().adjusted(18, 0, -18, 0), Qt::AlignVCenter | Qt::AlignLeft, m_text);
    }

private:
    QString m_text;
};

} // namespace

QDateTime rollingMonthsAhead(const QDateTime& from, int months) {
    const QDate d = from.date();
    // Months count from zero so that the division carries the year: December 2025 plus one gives
    // index 12, hence 2026 and month 1. The index must not be negative.
    const int index = d.month() - 1 + months;
    const QDate first(d.year() + index / 12, index % 12 + 1, 1);
    return atMinute(dayRolling(first, d.day()), from.time().hour(), from.time().minute());
}

QList<CapsulePreset> capsulePresets(const QDateTime& now) {
    const QDate today = now.date();
    // Counted from the first of the month because 29 February may not exist next year: 29 February
    // 2024 leads to 1 March 2025.
    const QDate sameDayNextYear = dayRolling(QDate(today.year() + 1, today.month(), 1), today.day());
    return {
        {QStringLiteral("Через 1 час"), now.addSecs(3600)},
        {QStringLiteral("Завтра утром"), atMinute(today.addDays(1), 9, 0)},
        {QStringLiteral("Через неделю"), now.addSecs(604800)},
        {QStringLiteral("Через месяц"), rollingMonthsAhead(now, 1)},
        {QStringLiteral("Новый год"), atMinute(QDate(today.year() + 1, 1, 1), 0, 0)},
        {QStringLiteral("Через год"), atMinute(sameDayNextYear, now.time().hour(), now.time().minute())},
    };
}

QCoro::Task<std::optional<QDateTime>> pickCapsuleTime(QWidget* context, std::function<QDateTime()> now) {
    QPointer<QWidget> self(context);
    const QList<CapsulePreset> presets = capsulePresets(now());
    const SheetBuilder build = [presets](AppSheet* sheet) -> QWidget* {
        auto* box = new QWidget;
        box->setObjectName(QStringLiteral("capsuleSheet"));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 6);
        column->setSpacing(0);
        column->addWidget(new SheetHeading(QStringLiteral("Когда открыть капсулу?")));
        for (const CapsulePreset& preset : presets) {
            const QDateTime time = preset.time;
            auto* row = new SheetItem(
                bold(icons::timer), preset.label, [sheet, time] { sheet->closeWith(time); }, false,
                media::_capsuleDate(preset.time));
            row->setObjectName(QStringLiteral("capsulePreset"));
            column->addWidget(row);
        }
        auto* custom = new SheetItem(bold(icons::pencilSimple), QStringLiteral("Выбрать дату и время"),
                                     [sheet] { sheet->closeWith(kCustom); });
        custom->setObjectName(QStringLiteral("capsuleCustom"));
        column->addWidget(custom);
        return box;
    };
    const QVariant choice = co_await showAppSheetValue(context, build);
    if (!self || !choice.isValid()) co_return std::nullopt;
    // A preset row closes with a QDateTime and the custom row with a string, so the type is tested
    // before the text is compared.
    if (choice.metaType() == QMetaType::fromType<QDateTime>()) co_return choice.toDateTime();
    if (choice.toString() != kCustom) co_return std::nullopt;

    // Read afresh, since the sheet may have stayed open for a while.
    const QDateTime start = now();
    // Named, not a braced temporary: the compiler mishandles those inside co_await.
    const DatePickOptions dayOptions{.title = QStringLiteral("День открытия"),
                                     .first = start.date(),
                                     .last = QDate(start.date().year() + 5, 1, 1),
                                     .initial = start.addSecs(86400).date(),
                                     .name = QStringLiteral("capsuleDate")};
    const std::optional<QDate> day = co_await pickDate(context, dayOptions);
    if (!self || !day) co_return std::nullopt;

    const TimePickOptions clockOptions{.title = QStringLiteral("Время открытия"),
                                       .initial = start.addSecs(300).time(),
                                       .name = QStringLiteral("capsuleTime")};
    const std::optional<QTime> time = co_await pickTime(context, clockOptions);
    if (!self || !time) co_return std::nullopt;
    const QTime at = *time;

    const QDateTime result = atMinute(*day, at.hour(), at.minute());
    // The picked time has no seconds, so at 12:00:30 the choice 12:01 is only 30 seconds ahead and
    // is refused, while 12:02 passes.
    if (result < now().addSecs(kCapsuleMinLeadS)) {
        toast(self, QStringLiteral("Выбери время хотя бы на минуту позже"), true);
        co_return std::nullopt;
    }
    co_return result;
}
