// The shop's long views: the item list paging through 5 000 items from the in-process test server, scrolled
// to its end in wheel-sized steps (each further page waited for outside the clock) and back; then the shop
// home with every row full, scrolled end to end, down and then along each of its rows. Every step (the view
// moved, then the window painted) is timed; it prints the median and worst paint, goal under 8 ms. Run as
//   QT_QPA_PLATFORM=offscreen build-bench/bench/store_bench
#include "bench_app.h"
#include "bench_report.h"
#include "shop/store_list_screen.h"
#include "shop/store_screen.h"
#include "shop_demo.h"
#include "test_server.h"
#include "test_support.h"
#include "ui/fonts.h"
#include "ui/lazy_list.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kItems = 5000;
constexpr int kStepDownPx = 120;
constexpr int kStepUpPx = 240;

void settle(int turns = 50) {
    for (int i = 0; i < turns; ++i)
        QApplication::processEvents();
}

struct Scroll {
    std::vector<double> paints;
    bool reachedEnd = false;
};

// One step: the bar moved, then the window painted, both timed.
void timedStep(Scroll& scroll, QWidget& window, QScrollBar* bar, int value) {
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    bar->setValue(value);
    window.repaint();
    scroll.paints.push_back(timer.nsecsElapsed() / 1e6);
}

// The list to its last item and back: a further page is waited for outside the clock.
Scroll scrollList(QWidget& window, StoreListScreen* list) {
    Scroll scroll;
    QScrollBar* bar = list->scrollArea()->verticalScrollBar();
    StoreListModel* model = list->model();
    window.repaint();
    for (int guard = 0; guard < 100000; ++guard) {
        bench::waitFor([model] { return !model->loadingMore(); }, 60000);
        settle(2);
        const bool allHeld = model->items() && model->items()->size() >= model->total();
        if (bar->value() >= bar->maximum() && allHeld) break;
        timedStep(scroll, window, bar, std::min(bar->value() + kStepDownPx, bar->maximum()));
    }
    scroll.reachedEnd = model->items() && model->items()->size() == kItems && bar->value() == bar->maximum();
    for (int v = bar->maximum() - kStepUpPx; v > 0; v -= kStepUpPx)
        timedStep(scroll, window, bar, v);
    timedStep(scroll, window, bar, 0);
    return scroll;
}

// One bar from its start to its end and back.
void scrollBar(Scroll& scroll, QWidget& window, QScrollBar* bar) {
    for (int v = kStepDownPx; v < bar->maximum(); v += kStepDownPx)
        timedStep(scroll, window, bar, v);
    timedStep(scroll, window, bar, bar->maximum());
    for (int v = bar->maximum() - kStepUpPx; v > 0; v -= kStepUpPx)
        timedStep(scroll, window, bar, v);
    timedStep(scroll, window, bar, 0);
}

void report(bench::Report& report, const std::string& name, const Scroll& scroll) {
    const bench::Stats stats = bench::statsOf(scroll.paints);
    std::printf("%s: %zu steps, median paint %.2f ms, worst paint %.2f ms\n", name.c_str(),
                scroll.paints.size(), stats.median, stats.worst);
    report.samples(name + " paint", scroll.paints, bench::Goal::worstUnder(8));
}

// The home's vertical page: the scroll area of the screen that scrolls furthest down.
QAbstractScrollArea* homePage(QWidget* home) {
    QAbstractScrollArea* best = nullptr;
    for (QAbstractScrollArea* area : home->findChildren<QAbstractScrollArea*>()) {
        if (!area->isVisible() || area->verticalScrollBar()->maximum() <= 0) continue;
        if (!best || area->verticalScrollBar()->maximum() > best->verticalScrollBar()->maximum()) best = area;
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    QStandardPaths::setTestModeEnabled(true);
    QTemporaryDir home;
    bench::useHome(home);
    QApplication app(argc, argv);
    loadAppFonts();
    bench::Report bench("store_bench");

    std::unique_ptr<TestServer> server = testsupport::freshInstall();
    server->data().shopItems.clear();
    addGeneratedShopItems(server->data(), kItems);
    // Every item on sale, so that the list pages through all of them.
    for (QJsonObject& item : server->data().shopItems) {
        item["active"] = true;
        item.remove("sale_from");
        item.remove("sale_until");
    }
    testsupport::signIn(QStringLiteral("alice"));

    // The item list, as the home's "Все" opens it.
    {
        QWidget window;
        window.resize(440, 860);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* list = new StoreListScreen({.title = QStringLiteral("Все товары")});
        layout->addWidget(list);
        window.show();
        if (!bench::waitFor([list] { return list->model()->items().has_value(); }, 60000)) {
            bench.failed("list paint", "the first page did not load");
            return bench.exitCode();
        }
        settle(100);
        const Scroll scroll = scrollList(window, list);
        std::printf("list: %lld items held, %d rows built at the end\n",
                    qlonglong(list->model()->items()->size()), list->grid()->rowList()->builtCount());
        report(bench, "list of 5000 items", scroll);
        if (!scroll.reachedEnd) bench.failed("list of 5000 items paint", "the list did not reach its end");
    }

    // The home with every row full.
    {
        QWidget window;
        window.resize(440, 860);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* store = new StoreScreen;
        layout->addWidget(store);
        window.show();
        QAbstractScrollArea* page = nullptr;
        bench::waitFor([&] { return (page = homePage(store)) != nullptr; }, 20000);
        if (!page) {
            bench.failed("home paint", "the home shows no scrolling page");
            return bench.exitCode();
        }
        settle(100);
        Scroll scroll;
        window.repaint();
        scrollBar(scroll, window, page->verticalScrollBar());
        // Then along every row that scrolls sideways.
        for (QAbstractScrollArea* area : store->findChildren<QAbstractScrollArea*>()) {
            QScrollBar* along = area->horizontalScrollBar();
            if (along->maximum() <= 0) continue;
            if (auto* scrolling = qobject_cast<QScrollArea*>(page)) scrolling->ensureWidgetVisible(area);
            scrollBar(scroll, window, along);
        }
        report(bench, "home with every row full", scroll);
    }
    return bench.exitCode();
}
