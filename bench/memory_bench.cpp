// Peak resident memory (VmHWM) of the two longest lists: the chats tab with 10 000 chats and a
// conversation of 10 000 messages (every tenth a photo), each shown and scrolled end to end. One process
// per case, so one case's peak never hides in the other's:
//   QT_QPA_PLATFORM=offscreen build-bench/bench/memory_bench            (both, each in a child process)
//   QT_QPA_PLATFORM=offscreen build-bench/bench/memory_bench chats      (one case in this process)
// Goal: 150 MiB resident at most for each.
#include "bench_app.h"
#include "bench_data.h"
#include "bench_report.h"

#include "chats/chats_screen.h"
#include "conversation/chat_screen.h"
#include "conversation/conversation_controller.h"
#include "core/api.h"
#include "core/app_state.h"
#include "core/cache.h"
#include "ui/fonts.h"
#include "ui/lazy_list.h"
#include "ui/media_url.h"
#include "ui/theme.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Run without an argument, the program starts itself again once per case and folds the children's
// exit codes into its own; run with a case name, it sets up a temporary home and a QApplication
// and runs that case here. Both cases fill a screen with kItems entries, walk it with
// scrollThrough and only then read the peak. One reading at the end is enough, because the kernel
// keeps the highest value the process has reached.
constexpr int kItems = 10'000;
constexpr double kLimitMiB = 150;

// VmHWM of this process, in MiB (-1 when it cannot be read).
double peakResidentMiB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // Files under /proc report a size of 0, so the text is read whole instead of looping until
    // atEnd().
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("VmHWM:")) continue;
        // The name and the unit are cut away: a line with 153600 kB gives 153600 / 1024 = 150 MiB.
        const QByteArray kib = line.mid(6).trimmed().split(' ').value(0);
        return kib.toDouble() / 1024;
    }
    return -1;
}

// Scrolls from one end to the other and back, painting at every step.
void scrollThrough(QWidget& window, const std::function<int()>& maximum,
                   const std::function<void(int)>& moveTo, int step) {
    // The end is asked for again at each step, as it may move while rows are built. With an end of
    // 5000 and a step of 600 the stops are 0, 600 and so on to 4800, then 5000, 2600 and 200 on
    // the way back.
    for (int v = 0; v < maximum(); v += step) {
        moveTo(v);
        window.repaint();
        QApplication::processEvents();
    }
    for (int v = maximum(); v > 0; v -= step * 4) {
        moveTo(v);
        window.repaint();
        QApplication::processEvents();
    }
}

int chatsCase(bench::Report& report) {
    Api::setBaseUrl(QStringLiteral("http://127.0.0.1:1"));
    Cache::setAccountKey(QStringLiteral("bench"));
    // Saved before the screen is made, since the list is to come from the cache and not from a
    // server.
    QCoro::waitFor(Cache::saveChats(benchdata::manyChats(kItems)));
    QWidget window;
    window.resize(420, 820);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* screen = new ChatsScreen;
    layout->addWidget(screen);
    window.show();
    if (!bench::waitFor([&] { return screen->chats().size() >= kItems; }, 30'000)) {
        report.failed("chats tab, 10 000 chats: peak resident", "the chats did not show");
        return report.exitCode();
    }
    QScrollBar* bar = screen->list()->verticalScrollBar();
    scrollThrough(
        window, [bar] { return bar->maximum(); }, [bar](int v) { bar->setValue(v); }, 600);
    std::printf("chats shown: %lld, live rows: %d\n", qlonglong(screen->chats().size()),
                screen->list()->builtCount());
    report.value("chats tab, 10 000 chats: peak resident", peakResidentMiB(), kLimitMiB, "MiB");
    return report.exitCode();
}

int conversationCase(bench::Report& report) {
    AppState::instance().setChatSettings({.animations = false});
    QTemporaryDir pictures;
    const QString picture = pictures.filePath(QStringLiteral("photo.png"));
    // Decoded, the picture takes 1600 x 1200 x 4 = 7 680 000 bytes, about 7.3 MiB, so 21 full-size
    // copies held at once would pass the limit by themselves.
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(QColor(0x3B82F6));
    // The temporary painter ends with this statement, so the drawing is finished before the image
    // is saved.
    QPainter(&image).fillRect(400, 300, 800, 600, QColor(0xA855F7));
    image.save(picture);
    setMediaFileFetcher([picture](QString) -> QCoro::Task<std::optional<QString>> { co_return picture; },
                        [picture](const QString&) -> std::optional<QString> { return picture; });

    ChatScreen screen(QJsonObject{{"id", "c1"}, {"type", "direct"}, {"title", "Борис"}}, "Борис");
    screen.resize(480, 860);
    screen.show();
    bench::waitFor([&] { return !screen.controller()->loading(); }, 5000);
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-30);
    // Pages run 0-399, 400-799 and so on to 9600-9999, 25 in all. The inner loop does not stop at
    // kItems, so kItems has to stay a multiple of 400 or the last page adds extra messages.
    for (int from = 0; from < kItems; from += 400) {
        QJsonArray page;
        for (int n = from; n < from + 400; ++n)
            page.append(benchdata::message(n, base));
        screen.controller()->merge(page, false, {});
        Q_EMIT screen.controller()->changed();
    }
    QApplication::processEvents();
    LazyList* column = screen.column();
    scrollThrough(
        screen, [column] { return column->maxOffset(); }, [column](int v) { column->setOffset(v); }, 400);
    std::printf("messages held: %lld, live rows: %d\n", qlonglong(screen.controller()->messages().size()),
                column->builtCount());
    report.value("conversation, 10 000 messages: peak resident", peakResidentMiB(), kLimitMiB, "MiB");
    return report.exitCode();
}

} // namespace

int main(int argc, char** argv) {
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (which.isEmpty()) {
        // Each case in a process of its own; their lines pass through.
        int code = 0;
        for (const char* name : {"chats", "conversation"}) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            // The case name is what keeps the child from taking this branch and starting children
            // again.
            child.start(QString::fromLocal8Bit(argv[0]), {QString::fromLatin1(name)});
            // False after five minutes or when the child could not start. A child still running is
            // killed as the QProcess goes out of scope, so it does not run beside the next case.
            if (!child.waitForFinished(300'000) || child.exitStatus() != QProcess::NormalExit) {
                bench::Report report("memory_bench");
                report.failed(std::string(name) + ": peak resident", "the case did not finish");
                code = 3;
                continue;
            }
            // Only a failing child replaces the code: 3 from the first case survives a 0 from the
            // second.
            if (child.exitCode() != 0) code = child.exitCode();
        }
        return code;
    }

    QStandardPaths::setTestModeEnabled(true);
    // The platform is chosen when QApplication is constructed, so this has to come first; a value
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    bench::useHome(home);
    QApplication app(argc, argv);
    loadAppFonts();
    Theme::setCurrent(buildTheme(AppState::instance().accent(), Brightness::Dark));
    bench::Report report("memory_bench");
    // The starting peak, to tell what the list adds from what start-up costs.
    std::printf("before the list: %.1f MiB resident at most\n", peakResidentMiB());
    if (which == QLatin1String("chats")) return chatsCase(report);
    if (which == QLatin1String("conversation")) return conversationCase(report);
    std::fprintf(stderr, "usage: memory_bench [chats|conversation]\n");
    return 2;
}
