// The date and time pickers: the range and preselection of the calendar, the confirming label, and the
// 24-hour clock that answers whole minutes.
#include "core/app_state.h"
#include "kit_fixtures.h"
#include "task_outcome.h"
#include "test_registry.h"
#include "test_support.h"
#include "ui/date_picker.h"
#include "ui/overlay_host.h"
#include "ui/ui.h"

#include <QCalendarWidget>
#include <QTimeEdit>
#include <memory>

using namespace kit;

namespace {

// A page with an overlay host across it, ready for a picker to open in. The unique_ptr owns the
// page, and the page as Qt parent owns the host, so the host pointer is valid only as long as root
// is.
struct PickerWindow {
    std::unique_ptr<Page> root = std::make_unique<Page>();
    OverlayHost* host;

    PickerWindow() {
        root->resize(420, 760);
        host = new OverlayHost(root.get());
        host->setGeometry(root->rect());
        root->show();
    }
    // Searches just the topmost overlay entry, so buttons of a dialog underneath are not found.
    // Returns null when nothing is open or no label matches exactly; the tests use that to show
    // that a button is absent.
    DialogAction* action(const QString& label) const {
        OverlayEntry* top = host->topmost();
        if (!top) return nullptr;
        for (DialogAction* found : top->findChildren<DialogAction*>())
            if (found->label() == label) return found;
        return nullptr;
    }
};

} // namespace

class DateTimePickerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        testsupport::resetStores();
        AppState::resetForTests().setChatSettings({.animations = false});
    }

    void theCalendarKeepsItsRangeAndConfirmsWithItsLabel() {
        PickerWindow w;
        const DatePickOptions options{.title = QStringLiteral("Выбери дату"),
                                      .first = QDate(2024, 1, 1),
                                      .last = QDate(2028, 1, 1),
                                      .initial = QDate(2025, 10, 24),
                                      .confirm = QStringLiteral("Дальше")};
        // The picker is a coroutine that finishes when the dialog is answered. It is started and
        // not awaited here, so the test can go on to operate the open dialog; done and value hold
        // the outcome later.
        auto day = testsupport::start(pickDate(w.root.get(), options));
        auto* calendar = w.root->findChild<QCalendarWidget*>(QStringLiteral("datePicker"));
        QVERIFY(calendar);
        QCOMPARE(calendar->minimumDate(), QDate(2024, 1, 1));
        QCOMPARE(calendar->maximumDate(), QDate(2028, 1, 1));
        QCOMPARE(calendar->selectedDate(), QDate(2025, 10, 24));
        // Month names in Russian whatever the machine's locale.
        QCOMPARE(calendar->locale().standaloneMonthName(10), QStringLiteral("октябрь"));
        // The custom label replaces the standard one instead of adding a second button.
        QVERIFY(!w.action(QStringLiteral("Готово")));
        // Picks a day other than the initial one, so the answer shows that the calendar's current
        // selection is returned and not the preselected date.
        calendar->setSelectedDate(QDate(2026, 2, 14));
        QTest::mouseClick(w.action(QStringLiteral("Дальше")), Qt::LeftButton);
        // The coroutine may finish only after the event loop has run, so the result is waited for
        // before it is read.
        QTRY_VERIFY(day->done);
        QCOMPARE(day->value, std::optional<QDate>(QDate(2026, 2, 14)));
    }

    void theClockAnswersWholeMinutes_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void theClockAnswersWholeMinutes() {
        QFETCH(bool, confirmed);
        PickerWindow w;
        // Starts with 59 seconds on purpose: the clock must drop them and show 21:45, not round up
        // to 21:46.
        const TimePickOptions options{.title = QStringLiteral("Время"), .initial = QTime(21, 45, 59)};
        auto time = testsupport::start(pickTime(w.root.get(), options));
        auto* clock = w.root->findChild<QTimeEdit*>(QStringLiteral("timePicker"));
        QVERIFY(clock);
        QCOMPARE(clock->time(), QTime(21, 45));
        QCOMPARE(clock->displayFormat(), QStringLiteral("HH:mm")); // 24 hours whatever the locale
        QCOMPARE(clock->text(), QStringLiteral("21:45"));
        // Seconds can also get in while the picker is open. For 23:05:30 the answer must still be
        // 23:05.
        clock->setTime(QTime(23, 5, 30));
        QTest::mouseClick(w.action(confirmed ? QStringLiteral("Готово") : QStringLiteral("Отмена")),
                          Qt::LeftButton);
        QTRY_VERIFY(time->done);
        // After cancelling, the answer is empty even though the clock had been changed, so callers
        // can tell it from a confirmed time.
        QCOMPARE(time->value, confirmed ? std::optional<QTime>(QTime(23, 5)) : std::nullopt);
    }
};

QUORVANE_TEST(DateTimePickerTest)
#include "date_picker_test.moc"
