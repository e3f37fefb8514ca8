// Scrolling the chats tab through 10 000 chats: every paint of the window while the list moves down
// and back up, timed one by one. The list must keep every paint under 8 ms and 99 in 100 under 4 ms. Run it
// as ./scripts/bench chat_list_scroll_bench
// The chats come from the local cache (the server address points nowhere), as on a start offline.
#include "bench_app.h"
#include "bench_data.h"
#include "bench_report.h"
#include "chats/chats_screen.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/cache.h"
#include "ui/fonts.h"
#include "ui/lazy_list.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Counts the paints of the list, so a run that painted nothing cannot pass.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

template <typename T> T run(QCoro::Task<T>&& task) {
    return QCoro::waitFor(std::move(task));
}

} // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    bench::useHome(home);
    QApplication app(argc, argv);
    loadAppFonts();
    Api::setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    constexpr int kChats = 10000;
    Cache::setAccountKey(QStringLiteral("bench"));
    run(Cache::saveChats(benchdata::manyChats(kChats)));

    QWidget window;
    window.resize(420, 820);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new ChatsScreen;
    layout->addWidget(screen);
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (screen->chats().size() < kChats && wait.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (screen->chats().size() < kChats) {
        std::printf("the chats did not show (%lld of %d)\n", qlonglong(screen->chats().size()), kChats);
        return 1;
    }

    QScrollBar* bar = screen->list()->verticalScrollBar();
    PaintCounter counter;
    screen->list()->viewport()->installEventFilter(&counter);
    QList<double> paints;
    QList<double> placing; // the part spent placing and binding rows
    // Each step: the list moves (rows placed and bound) and the window paints, timed together.
    const auto step = [&](int value) {
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        bar->setValue(value);
        const qint64 placed = clock.nsecsElapsed();
        window.repaint();
        const qint64 painted = clock.nsecsElapsed();
        placing.append(placed / 1e6);
        paints.append(painted / 1e6);
    };
    // One paint first, so the fonts and glyph caches are loaded before the clock runs.
    window.repaint();
    counter.paints = 0;
    // Down in 120 px steps (a wheel notch and a half), then back up faster.
    for (int v = 120; v < bar->maximum(); v += 120)
        step(v);
    for (int v = bar->maximum(); v > 0; v -= 2400)
        step(v);
    const auto worstAt = std::max_element(paints.cbegin(), paints.cend()) - paints.cbegin();
    const auto over = std::count_if(paints.cbegin(), paints.cend(), [](double ms) { return ms >= 8; });
    std::printf("chats: %d, steps: %lld, list paints: %d, live rows: %d\n", kChats, qlonglong(paints.size()),
                counter.paints, screen->list()->builtCount());
    std::printf("paints of 8 ms or more: %lld; the worst at step %lld\n", qlonglong(over),
                qlonglong(worstAt));
    bench::Report report("chat_list_scroll_bench");
    report.samples("scroll step (place+paint)", std::vector<double>(paints.cbegin(), paints.cend()),
                   bench::Goal::frames(8, 4));
    report.samples("rows placed and bound", std::vector<double>(placing.cbegin(), placing.cend()));
    // A run in which the list did not paint at every step measured nothing.
    if (counter.paints < int(paints.size()))
        report.failed("list paints", "the list did not paint at every step");
    return report.exitCode();
}
