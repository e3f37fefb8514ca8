// How long one paint of the conversation list takes while it scrolls through 10 000 held messages: the
// list is laid out, scrolled step by step from the end to the start and back, and every step's layout
// and paint is timed. Between steps the event loop runs once, untimed as a paint but reported: that is
// when rows around the view are built. Reports the median, the 99th percentile and the worst; the goal is
// every paint under 8 ms and 99 in 100 under 4 ms. Every tenth message is a photo.
#include "bench_app.h"
#include "bench_data.h"
#include "bench_report.h"
#include "conversation/chat_screen.h"
#include "conversation/conversation_controller.h"
#include "core/app_state.h"
#include "ui/fonts.h"
#include "ui/lazy_list.h"
#include "ui/media_url.h"
#include "ui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <tuple>
#include <vector>

namespace {

constexpr int kMessages = 10000;
constexpr int kStepPx = 90;

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    bench::prepareProcess();
    QApplication app(argc, argv);
    bench::paintLikeTheClient(false);

    // The photos' files are at hand at once, as after their first download.
    QTemporaryDir pictures;
    const QString picture = pictures.filePath(QStringLiteral("photo.png"));
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(QColor(0x3B82F6));
    QPainter(&image).fillRect(400, 300, 800, 600, QColor(0xA855F7));
    image.save(picture);
    setMediaFileFetcher([picture](QString) -> QCoro::Task<std::optional<QString>> { co_return picture; },
                        [picture](const QString&) -> std::optional<QString> { return picture; });

    // The history is fed to the screen as loads would bring it.
    ChatScreen screen(QJsonObject{{"id", "c1"}, {"type", "direct"}, {"title", "Борис"}}, "Борис");
    screen.resize(480, 860);
    screen.show();
    // Nothing answers at the default address: the first load fails at once and the list shows.
    QElapsedTimer wait;
    wait.start();
    while (screen.controller()->loading() && wait.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int from = 0; from < kMessages; from += 400) {
        QJsonArray page;
        for (int n = from; n < from + 400; ++n)
            page.append(benchdata::message(n, base));
        screen.controller()->merge(page, false, {});
        Q_EMIT screen.controller()->changed();
    }
    QApplication::processEvents();
    LazyList* column = screen.column();
    column->scrollTo(column->maxOffset());

    std::vector<double> times;
    // The UI thread's own processor time per step as well: on a busy machine it shows what the step
    // costs apart from waiting for a core.
    std::vector<double> cpuTimes;
    std::vector<double> idleTimes;
    int maxBuilt = 0;
    // With QUORVANE_BENCH_DETAIL set, the slowest steps are listed with how many rows each one built.
    const bool detail = qEnvironmentVariableIsSet("QUORVANE_BENCH_DETAIL");
    std::vector<std::tuple<double, int, int, int>> stepsBuilt; // ms, rows built, step, offset
    auto step = [&](int offset) {
        const QList<QWidget*> before = detail ? column->builtWidgets() : QList<QWidget*>{};
        QElapsedTimer timer;
        const double cpuStart = threadCpuMs();
        timer.start();
        column->setOffset(offset);
        column->viewport()->repaint();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        cpuTimes.push_back(threadCpuMs() - cpuStart);
        if (detail) {
            int fresh = 0;
            for (QWidget* w : column->builtWidgets())
                fresh += before.contains(w) ? 0 : 1;
            stepsBuilt.emplace_back(cpuTimes.back(), fresh, int(cpuTimes.size()) - 1, offset);
        }
        // Between frames the event loop runs: rows around the view are built then, in short passes.
        QElapsedTimer idle;
        idle.start();
        QApplication::processEvents();
        idleTimes.push_back(double(idle.nsecsElapsed()) / 1e6);
        maxBuilt = std::max(maxBuilt, column->builtCount());
    };
    // Warm-up pass measures the rows; the timed passes scroll over rows seen and unseen alike.
    for (int pass = 0; pass < 2; ++pass) {
        for (int y = column->maxOffset(); y > 0; y -= kStepPx * 7)
            step(y);
    }
    times.clear();
    cpuTimes.clear();
    stepsBuilt.clear();
    idleTimes.clear();
    for (int y = column->maxOffset(); y > 0; y -= kStepPx)
        step(y);
    for (int y = 0; y < column->maxOffset(); y += kStepPx)
        step(y);

    if (detail) {
        // Listed by processor time: on a busy machine the wall time mostly shows the machine.
        std::sort(stepsBuilt.begin(), stepsBuilt.end(), std::greater<>());
        for (size_t i = 0; i < std::min<size_t>(12, stepsBuilt.size()); ++i)
            std::printf("  slow step %.2f ms: %d rows built (step %d at %d px)\n", std::get<0>(stepsBuilt[i]),
                        std::get<1>(stepsBuilt[i]), std::get<2>(stepsBuilt[i]), std::get<3>(stepsBuilt[i]));
        double builtMs = 0, idleMs = 0;
        int builtSteps = 0, idleSteps = 0;
        for (const auto& [ms, fresh, index, at] : stepsBuilt) {
            (fresh ? builtMs : idleMs) += ms;
            ++(fresh ? builtSteps : idleSteps);
        }
        std::printf("  steps building rows: %d, mean %.2f ms; others: %d, mean %.2f ms\n", builtSteps,
                    builtSteps ? builtMs / builtSteps : 0.0, idleSteps, idleSteps ? idleMs / idleSteps : 0.0);
    }
    std::printf("conversation scroll: %d messages, %zu steps of %d px, row widgets alive at most: %d\n",
                kMessages, times.size(), kStepPx, maxBuilt);
    bench::Report report("conversation_scroll_bench");
    report.samples("paint+layout", times, bench::Goal::frames(8, 4));
    // The processor time apart from waiting for a core, and the idle passes that build rows around the view.
    report.samples("paint+layout UI thread processor", cpuTimes);
    report.samples("idle pass building rows", idleTimes);
    return report.exitCode();
}
