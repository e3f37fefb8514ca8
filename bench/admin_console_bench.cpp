// The console's People tab with 10 000 people: the list comes from the in-process test server, then the
// tab is scrolled from the top to the end in wheel-sized steps and back, every step (rows placed, then the
// window painted) timed. It prints the slowest and median paint and the time from the answer (the tab has
// taken the rows) to the first paint of the list that shows them. Run as
//   QT_QPA_PLATFORM=offscreen build-bench/bench/admin_console_bench
#include "admin/admin_screen.h"
#include "admin/admin_users.h"
#include "bench_app.h"
#include "bench_report.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/fonts.h"
#include "ui/lazy_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kPeople = 10000;
constexpr int kStepDownPx = 120;
constexpr int kStepUpPx = 240;

// Notes when the list's view is first painted after the rows arrived.
class FirstPaint : public QObject {
public:
    FirstPaint(AdminUsersTab* tab, QElapsedTimer& clock)
        : m_tab(tab)
        , m_clock(clock) {}
    qint64 answeredNs = -1;
    qint64 paintedNs = -1;

    // The moment the tab has taken the rows: the list's first layout that holds them.
    void poll() {
        if (answeredNs < 0 && !m_tab->loading() && m_tab->list()->rowCount() > 0)
            answeredNs = m_clock.nsecsElapsed();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && paintedNs < 0) {
            poll();
            if (answeredNs >= 0) paintedNs = m_clock.nsecsElapsed();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    AdminUsersTab* m_tab;
    QElapsedTimer& m_clock;
};

} // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    bench::useHome(home);
    QApplication app(argc, argv);
    loadAppFonts();
    bench::Report report("admin_console_bench");

    std::unique_ptr<TestServer> server = testsupport::freshInstall();
    server->data().addManyPeople(kPeople - int(server->data().users.size()));
    testsupport::signIn(QStringLiteral("admin"));

    QWidget window;
    window.resize(440, 860);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* console = new AdminScreen;
    layout->addWidget(console);
    window.show();
    QElapsedTimer clock;
    clock.start();
    console->selectTab(AdminScreen::kPeopleTab);
    auto* people = qobject_cast<AdminUsersTab*>(console->tab(AdminScreen::kPeopleTab));
    if (!people) {
        report.failed("paint", "the People tab was not built");
        return report.exitCode();
    }
    LazyList* rows = people->list();
    FirstPaint first(people, clock);
    rows->viewport()->installEventFilter(&first);
    QObject::connect(rows, &LazyList::laidOut, &first, [&first] { first.poll(); });
    if (!bench::waitFor([&] { return first.paintedNs >= 0 && people->rows().size() >= kPeople; }, 60000)) {
        report.failed("answer to first paint", "the people did not load or show");
        return report.exitCode();
    }
    const double answerToPaint = (first.paintedNs - first.answeredNs) / 1e6;
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents();

    std::vector<double> paints;
    std::vector<double> placing; // the part spent moving the list and binding rows
    int peakRows = 0;
    const auto step = [&](int value) {
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        rows->setOffset(value);
        const qint64 placed = timer.nsecsElapsed();
        window.repaint();
        const qint64 painted = timer.nsecsElapsed();
        placing.push_back(placed / 1e6);
        paints.push_back(painted / 1e6);
        peakRows = std::max(peakRows, rows->builtCount());
    };
    window.repaint(); // fonts and glyph caches load before the clock runs
    for (int v = kStepDownPx; v < rows->maxOffset(); v += kStepDownPx)
        step(v);
    step(rows->maxOffset());
    const bool reachedEnd = rows->distanceToEnd() == 0;
    for (int v = rows->maxOffset() - kStepUpPx; v > 0; v -= kStepUpPx)
        step(v);
    step(0);

    std::vector<double> sorted = paints;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    const double slowest = sorted.empty() ? 0 : sorted.back();
    std::printf(
        "people: %lld, list height: %d px, steps: %zu, slowest paint: %.2f ms, median paint: %.2f ms, "
        "answer to first paint: %.2f ms\n",
        qlonglong(people->rows().size()), rows->contentHeight(), paints.size(), slowest, median,
        answerToPaint);
    report.samples("paint", paints, bench::Goal::frames(8, 4));
    report.samples("rows placed and bound", placing);
    report.value("answer to first paint", answerToPaint, 100);
    report.value("people rows alive at most", peakRows, 60, "rows");
    if (!reachedEnd) report.failed("paint", "the list did not reach its end");
    return report.exitCode();
}
