// Scrolling the chats tab through 10 000 chats: every paint of the window while the list moves down
// and back up, timed one by one. The list must keep every paint under 8 ms. Run it as
//   QT_QPA_PLATFORM=offscreen build/bench/chat_list_scroll_bench
// The chats come from the local cache (the server address points nowhere), as on a start offline.
#include "chats/chats_screen.h"
#include "chats/lazy_list.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/cache.h"
#include "ui/fonts.h"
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
    QList<double> paints;
    const auto paintOnce = [&] {
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        window.repaint();
        paints.append(clock.nsecsElapsed() / 1e6);
    };
    // Down in 120 px steps (a wheel notch and a half), then back up faster.
    for (int v = 0; v < bar->maximum(); v += 120) {
        bar->setValue(v);
        paintOnce();
    }
    for (int v = bar->maximum(); v > 0; v -= 2400) {
        bar->setValue(v);
        paintOnce();
    }
    std::vector<double> sorted(paints.begin(), paints.end());
    std::sort(sorted.begin(), sorted.end());
    const double worst = sorted.back();
    const double p99 = sorted[size_t(sorted.size() * 0.99)];
    double sum = 0;
    for (double v : sorted)
        sum += v;
    std::printf("chats: %d, paints: %zu, live rows: %d\n", kChats, sorted.size(),
                screen->list()->liveCount());
    std::printf("paint ms: mean %.2f, p99 %.2f, worst %.2f (limit 8)\n", sum / sorted.size(), p99, worst);
    std::printf("%s\n", worst < 8 ? "OK: every paint under 8 ms" : "SLOW: a paint took 8 ms or more");
    return worst < 8 ? 0 : 2;
}
