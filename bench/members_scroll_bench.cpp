// Scrolling the information page of a group of 10 000 members: the page moves from the top to the end in
// wheel-sized steps and back, and every step (rows placed, then the window painted) is timed. The goal is
// every paint under 8 ms and the 99th percentile under 4 ms; only the rows near the view may exist. Run as
//   QT_QPA_PLATFORM=offscreen build-bench/bench/members_scroll_bench
// The members come from the in-process test server.
#include "bench_app.h"
#include "bench_report.h"
#include "chat_info_demo.h"
#include "chats/chat_info_members.h"
#include "chats/chat_info_screen.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/fonts.h"
#include "ui/lazy_list.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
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

constexpr int kMembers = 10000;
constexpr int kStepDownPx = 120;
constexpr int kStepUpPx = 240;

// What the window shows (its backing store) differs from the page drawn afresh: rows left stale by a
// scroll. (The page's view itself never gets a paint: the page's content covers it and fills its own
// background, so counting its paints says nothing.)
bool showsStaleContent(QWidget& window) {
    const QImage shown = QGuiApplication::primaryScreen()
                             ->grabWindow(window.winId())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage fresh = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return shown.isNull() || shown != fresh;
}

} // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    bench::useHome(home);
    QApplication app(argc, argv);
    loadAppFonts();
    bench::Report report("members_scroll_bench");

    std::unique_ptr<TestServer> server = testsupport::freshInstall();
    chatinfodemo::addChatInfoDemo(server->data());
    const int demoMembers =
        int(server->data().chats[chatinfodemo::kGroup].value("member_ids").toArray().size());
    chatinfodemo::addCrowd(server->data(), kMembers - demoMembers);
    testsupport::signIn(QStringLiteral("alice"));

    QWidget window;
    window.resize(420, 820);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* page = new ChatInfoScreen(chatinfodemo::kGroup, QJsonObject{{"id", chatinfodemo::kGroup}});
    layout->addWidget(page);
    window.show();
    if (!bench::waitFor([page] { return !page->membersLoading() && page->members().size() == kMembers; },
                        60000)) {
        report.failed("paint", "the members did not load");
        return report.exitCode();
    }
    LazyList* rows = page->membersSection()->rowList();
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    bench::waitFor([&] { return bar->maximum() > kMembers * 50; }, 5000);
    for (int i = 0; i < 50; ++i)
        QApplication::processEvents();

    std::vector<double> paints;
    std::vector<double> placing; // the part spent moving the page and binding rows
    int peakRows = 0;
    int checked = 0;
    int stale = 0; // checked steps whose window did not show the page as it stands
    // Between steps the event loop runs, untimed: that is when rows around the view are built.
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
        peakRows = std::max(peakRows, rows->builtCount());
        // Every 50th step, untimed: what the window shows is the page after the step.
        if (paints.size() % 50 == 1) {
            ++checked;
            if (showsStaleContent(window)) ++stale;
        }
    };
    // One paint first, so the fonts and glyph caches are loaded before the clock runs.
    window.repaint();
    for (int v = kStepDownPx; v < bar->maximum(); v += kStepDownPx)
        step(v);
    step(bar->maximum());
    for (int v = bar->maximum() - kStepUpPx; v > 0; v -= kStepUpPx)
        step(v);
    step(0);
    ++checked;
    if (showsStaleContent(window)) ++stale;

    const auto over = std::count_if(paints.cbegin(), paints.cend(), [](double ms) { return ms >= 8; });
    std::printf("members: %d, page height: %d px, steps: %zu, steps checked against a fresh drawing: %d, "
                "stale: %d, paints of 8 ms or more: %lld\n",
                kMembers, bar->maximum() + bar->pageStep(), paints.size(), checked, stale, qlonglong(over));
    report.samples("paint", paints, bench::Goal::frames(8, 4));
    report.samples("rows placed and bound", placing);
    report.value("member rows alive at most", peakRows, 60, "rows");
    if (stale > 0) report.failed("paint", "the window showed stale rows after a step");
    return report.exitCode();
}
