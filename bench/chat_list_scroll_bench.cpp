// Scrolling the chats tab through 10 000 chats: every paint of the window while the list moves down
// and back up, timed one by one. The list must keep every paint under 8 ms. Run it as
//   QT_QPA_PLATFORM=offscreen build/bench/chat_list_scroll_bench
// The chats come from the local cache (the server address points nowhere), as on a start offline.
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

namespace {

QJsonArray manyChats(int count) {
    QJsonArray list;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        QJsonObject chat{
            {"id", QStringLiteral("g%1").arg(i)},
            {"type", i % 3 == 0 ? "group" : "direct"},
            {"title", QStringLiteral("Чат номер %1").arg(i)},
            {"last_message", QStringLiteral("Сообщение %1: проверка длинного списка чатов").arg(i)},
            {"last_time", now.addSecs(-60 - i * 37).toString(Qt::ISODate)},
            {"unread_count", i % 7 == 0 ? i % 50 : 0},
            {"last_mine", i % 5 == 0},
            {"last_read", i % 10 == 0}};
        if (i % 3 == 0) chat.insert("last_sender", QStringLiteral("Борис"));
        list.append(chat);
    }
    return list;
}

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
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    loadAppFonts();
    Api::setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    constexpr int kChats = 10000;
    Cache::setAccountKey(QStringLiteral("bench"));
    run(Cache::saveChats(manyChats(kChats)));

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
    std::vector<double> sorted(paints.begin(), paints.end());
    std::sort(sorted.begin(), sorted.end());
    const double worst = sorted.back();
    const double p99 = sorted[size_t(sorted.size() * 0.99)];
    double sum = 0;
    for (double v : sorted)
        sum += v;
    const double placingWorst = *std::max_element(placing.begin(), placing.end());
    const auto worstAt = std::max_element(paints.cbegin(), paints.cend()) - paints.cbegin();
    const auto over = std::count_if(paints.cbegin(), paints.cend(), [](double ms) { return ms >= 8; });
    std::printf("paints of 8 ms or more: %lld; the worst at step %lld of %lld\n", qlonglong(over),
                qlonglong(worstAt), qlonglong(paints.size()));
    std::printf("rows placed and bound: worst %.2f ms of the step\n", placingWorst);
    std::printf("chats: %d, steps: %zu, list paints: %d, live rows: %d\n", kChats, sorted.size(),
                counter.paints, screen->list()->builtCount());
    std::printf("paint ms: mean %.2f, p99 %.2f, worst %.2f (limit 8)\n", sum / sorted.size(), p99, worst);
    std::printf("%s\n", worst < 8 ? "OK: every paint under 8 ms" : "SLOW: a paint took 8 ms or more");
    if (counter.paints < int(sorted.size())) {
        std::printf("the list did not paint at every step\n");
        return 3;
    }
    return worst < 8 ? 0 : 2;
}
