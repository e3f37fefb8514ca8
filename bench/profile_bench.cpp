// Scrolling the own profile with 5 000 own groups and channels: the page moves from the top to the end in
// wheel-sized steps and back, and every step (rows placed, then the window painted) is timed. The goal is
// a median and a worst paint under 8 ms; only the rows near the view may exist. Run as
//   QT_QPA_PLATFORM=offscreen build-bench/bench/profile_bench
// The chats come from the in-process test server.
#include "bench_app.h"
#include "bench_report.h"
#include "own_profile_demo.h"
#include "settings/profile_screen.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/fonts.h"
#include "ui/lazy_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kOwnChats = 5000;
constexpr int kStepDownPx = 120;
constexpr int kStepUpPx = 240;

} // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    bench::useHome(home);
    QApplication app(argc, argv);
    loadAppFonts();
    bench::Report report("profile_bench");

    std::unique_ptr<TestServer> server = testsupport::freshInstall();
    // The demo's own groups (c3 among them) count towards the total.
    ownprofiledemo::addManyOwnChats(server->data(), kOwnChats);
    testsupport::signIn(QStringLiteral("alice"));

    QWidget window;
    window.resize(440, 860);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new ProfileScreen;
    layout->addWidget(page);
    window.show();
    if (!bench::waitFor([page] { return !page->loading() && page->chats().size() >= kOwnChats; }, 60000)) {
        report.failed("paint", "the own chats did not load");
        return report.exitCode();
    }
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    bench::waitFor([&] { return page->chatList() && bar->maximum() > kOwnChats * 50; }, 5000);
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents();
    LazyList* rows = page->chatList();
    if (!rows) {
        report.failed("paint", "no list of own chats");
        return report.exitCode();
    }

    std::vector<double> paints;
    std::vector<double> placing;
    int peakRows = 0;
    std::vector<int> slowAt; // offsets of the steps that took 8 ms or more
    const auto step = [&](int value) {
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        bar->setValue(value);
        const qint64 placed = clock.nsecsElapsed();
        window.repaint();
        const qint64 painted = clock.nsecsElapsed();
        placing.push_back(placed / 1e6);
        paints.push_back(painted / 1e6);
        if (painted / 1e6 >= 8) slowAt.push_back(value);
        peakRows = std::max(peakRows, rows->builtCount());
    };
    window.repaint();
    for (int v = kStepDownPx; v < bar->maximum(); v += kStepDownPx)
        step(v);
    step(bar->maximum());
    for (int v = bar->maximum() - kStepUpPx; v > 0; v -= kStepUpPx)
        step(v);
    step(0);

    std::printf("own chats: %d, page height: %d px, steps: %zu\n", int(page->chats().size()),
                bar->maximum() + bar->pageStep(), paints.size());
    if (!slowAt.empty()) {
        std::printf("steps of 8 ms or more at offsets:");
        for (int offset : slowAt)
            std::printf(" %d", offset);
        std::printf("\n");
    }
    bench::Goal goal = bench::Goal::worstUnder(8);
    goal.median = 8;
    report.samples("paint", paints, goal);
    report.samples("rows placed and bound", placing);
    report.value("own chat rows alive at most", peakRows, 60, "rows");
    return report.exitCode();
}
