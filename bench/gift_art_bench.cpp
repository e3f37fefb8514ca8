// Frame cost of moving gift pictures: 24 animated gifts (styled pictures, legendary cards, unique looks)
// in one window at device pixel ratio 1 and 2 for 360 frames each, the clock moved one frame per step;
// then a profile wall of 1 000 owned gifts and a catalogue of 500 gift types, each scrolled to its end and
// back. Reports the median and worst frame; the goal is every frame under 8 ms (16 ms at ratio 2), the first frames reported on their own.
//
// A frame of the moving gifts is a tick of the clock and what the window repaints after it, as on screen:
// the views that moved, and the glows around them whose light changed. The same window redrawn whole on
// every tick (its still background and every glow too) is reported beside it, with no goal. A window shown
// at ratio 2 needs the screen scaled from the start, so that ratio runs in a second process of this
// program (--only moving-scaled).
// Run as
//   QT_QPA_PLATFORM=offscreen build-bench/bench/gift_art_bench [--only moving|wall|catalogue]
#include "bench_report.h"
#include "gifts/gift_art.h"
#include "gifts/gift_shop_sheet.h"
#include "gifts/gift_tiles.h"
#include "ui/anim_clock.h"
#include "ui/aside_frames.h"
#include "ui/fonts.h"
#include "ui/ui_common.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kFrames = 360;
constexpr int kFrameMs = 16;

QJsonObject giftType(const QString& id, const QString& rarity) {
    return {{"id", id}, {"title", id}, {"rarity", rarity}, {"price", 500}, {"supply", 100}};
}

QJsonObject uniqueLook(int no, const QString& c0, const QString& c1, const QString& symbol) {
    return {{"no", no},
            {"backdrop", QJsonObject{{"name", "Фон"}, {"pct", 2}, {"colors", QJsonArray{c0, c1}}}},
            {"pattern", QJsonObject{{"symbol", symbol}, {"name", "Узор"}, {"pct", 1}}}};
}

// The 24 moving gifts: twelve styled pictures, four legendary cards, four unique looks and four rarity looks.
QWidget* movingGifts() {
    auto* window = new QWidget;
    auto* grid = new QGridLayout(window);
    grid->setSpacing(12);
    const QStringList backgrounds = {"soft", "glow", "gradient", "aurora",  "rays",   "starry",
                                     "gold", "neon", "holo",     "pattern", "velvet", "sunset"};
    const QStringList effects = {"sparkles", "stars",    "bubbles", "snow",  "embers", "fireflies",
                                 "hearts",   "confetti", "orbit",   "shine", "float",  "stars"};
    const QStringList ids = {"rose", "cake", "rocket", "crown", "dragon", "diamond"};
    int cell = 0;
    const auto place = [&](QWidget* w, int span = 1) {
        grid->addWidget(w, cell / 6, cell % 6, 1, span);
        cell += span;
    };
    for (int i = 0; i < 12; ++i) {
        QJsonObject type = giftType(ids.at(i % ids.size()), i % 4 == 3 ? "legendary" : "epic");
        type.insert("bg", backgrounds.at(i));
        type.insert("fx", effects.at(i));
        type.insert("anim", QStringList{"float", "bounce", "pulse", "swing", "wobble", "spin"}.at(i % 6));
        type.insert("symbol", "★");
        place(new GiftArt(type, 140, true));
    }
    for (int i = 0; i < 4; ++i)
        place(new GiftArt(giftType(ids.at(i), "common"), 140, true,
                          uniqueLook(100 + i, "#7C3AED", "#0EA5E9", i % 2 ? "♥" : "✦")));
    for (const char* rarity : {"rare", "epic", "legendary", "mythic"})
        place(new GiftArt(giftType("trophy", rarity), 140, true));
    cell = 24; // two cards a row below the squares
    for (int i = 0; i < 4; ++i) {
        QJsonObject record{{"id", QString("og%1").arg(i)},
                           {"gift", giftType(ids.at(i), "legendary")},
                           {"serial", i + 1},
                           {"from", QJsonObject{{"display_name", "Алиса"}}}};
        if (i % 2) record.insert("unique", uniqueLook(7 + i, "#F59E0B", "#7A4A00", "✦"));
        place(new LegendaryGiftCard(record, [] {}), 3);
    }
    return window;
}

// Processor time used so far by every thread of this process.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Half a second first: fonts, sprites and still layers are made, and each worker thread has drawn (they
// keep their font engines). These first frames are timed too and reported on a line of their own.
std::vector<double> warmUp(const std::function<void()>& frame) {
    std::vector<double> frames;
    for (int i = 0; i < 30; ++i) {
        QElapsedTimer timer;
        timer.start();
        AnimClock::instance().advanceForTests(kFrameMs, kFrameMs);
        frame();
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    return frames;
}

// The frames a person sees first, then the steady ones, each against the goal.
void reportFrames(bench::Report& report, const std::string& figure,
                  std::pair<std::vector<double>, std::vector<double>> frames, bench::Goal goal) {
    report.samples(figure + ", first 30 frames", frames.first, goal);
    report.samples(figure, frames.second, goal);
}

// Each tick's repaint of the shown window, as the event loop does it: the first frames, then the steady ones.
std::pair<std::vector<double>, std::vector<double>> repaintFrames(QWidget& window) {
    const auto repaint = [] { QApplication::processEvents(); };
    std::vector<double> first = warmUp(repaint);
    std::vector<double> frames;
    const int drawnBefore = AsideFrame::framesDrawn();
    const double cpuBefore = processCpuMs();
    const double drawingBefore = AsideFrame::drawingCpuMs();
    for (int frame = 0; frame < kFrames; ++frame) {
        // The tick is part of the frame: the views move on it, and their pictures start drawing.
        QElapsedTimer timer;
        timer.start();
        AnimClock::instance().advanceForTests(kFrameMs, kFrameMs);
        repaint();
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("ratio %.0f: %.1f moving pictures drawn a frame in %.2f ms of processor time; %.1f ms of "
                "processor time a frame in all\n",
                window.devicePixelRatioF(), double(AsideFrame::framesDrawn() - drawnBefore) / kFrames,
                (AsideFrame::drawingCpuMs() - drawingBefore) / kFrames,
                (processCpuMs() - cpuBefore) / kFrames);
    return {std::move(first), std::move(frames)};
}

// The whole window drawn afresh on each tick into a picture of that ratio.
std::vector<double> wholeFrames(QWidget& window, double ratio) {
    QImage canvas(window.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    warmUp([&] { window.render(&canvas); });
    std::vector<double> frames;
    for (int frame = 0; frame < kFrames; ++frame) {
        AnimClock::instance().advanceForTests(kFrameMs, kFrameMs);
        // The window paints its own background over the whole canvas.
        canvas.fill(Qt::transparent);
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&canvas);
        window.render(&painter);
        painter.end();
        frames.push_back(timer.nsecsElapsed() / 1e6);
    }
    return frames;
}

// The 24 moving gifts shown, their pictures loaded (decoded aside, they arrive as events before a person
// sees the window).
std::unique_ptr<QWidget> shownMovingGifts() {
    std::unique_ptr<QWidget> window(movingGifts());
    window->resize(1000, 980);
    window->show();
    QElapsedTimer loading;
    loading.start();
    while (loading.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    std::printf("moving gifts: %d controllers running\n", AnimClock::instance().running());
    return window;
}

void movingStage(bench::Report& report) {
    std::unique_ptr<QWidget> window = shownMovingGifts();
    reportFrames(report, "24 moving gifts, ratio 1", repaintFrames(*window), bench::Goal::worstUnder(8));
    report.samples("24 moving gifts redrawn whole, ratio 1", wholeFrames(*window, 1), bench::Goal::none());
    report.samples("24 moving gifts redrawn whole, ratio 2", wholeFrames(*window, 2), bench::Goal::none());
}

void scaledMovingStage(bench::Report& report) {
    std::unique_ptr<QWidget> window = shownMovingGifts();
    if (window->devicePixelRatioF() != 2) {
        report.failed("24 moving gifts, ratio 2", "the screen is not scaled");
        return;
    }
    // At ratio 2 every frame fits the 60 Hz budget.
    reportFrames(report, "24 moving gifts, ratio 2", repaintFrames(*window), bench::Goal::worstUnder(16));
}

// Runs this program again on a screen scaled twice for the moving gifts at ratio 2; its lines are printed
// as its own.
void runScaled(bench::Report& report) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    std::fflush(stdout);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--only"), QStringLiteral("moving-scaled")});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        report.failed("24 moving gifts, ratio 2", "the scaled run did not end");
    else if (child.exitCode() != 0)
        report.missedElsewhere();
}

QJsonArray ownedGifts(int count) {
    const QStringList ids = {"rose",    "chocolate", "coffee",  "balloon",   "teddy",
                             "bouquet", "cake",      "gamepad", "champagne", "ring",
                             "trophy",  "rocket",    "diamond", "crown",     "dragon"};
    const QStringList rarities = {"common", "rare", "epic", "common", "rare"};
    QJsonArray gifts;
    for (int i = 0; i < count; ++i) {
        const bool legendary = i % 25 == 24;
        QJsonObject record{
            {"id", QString("og%1").arg(i)},
            {"gift", giftType(ids.at(i % ids.size()), legendary ? "legendary" : rarities.at(i % 5))},
            {"from", QJsonObject{{"display_name", QString("Гость %1").arg(i)}}},
            {"serial", i + 1}};
        if (i % 40 == 7) record.insert("unique", uniqueLook(i, "#22C55E", "#14532D", "✿"));
        gifts.append(record);
    }
    return gifts;
}

// A catalogue of `count` types as the server might list it: every rarity, one type in three with a style
// of its own, some limited (one in ten of those sold out).
QList<QJsonObject> catalogueTypes(int count) {
    const QStringList ids = {"rose",    "chocolate", "coffee",  "balloon",   "teddy",
                             "bouquet", "cake",      "gamepad", "champagne", "ring",
                             "trophy",  "rocket",    "diamond", "crown",     "dragon"};
    const QStringList rarities = {"common", "rare", "epic", "common", "legendary", "rare"};
    const QStringList backgrounds = {"soft", "glow", "gradient", "aurora",  "rays",   "starry",
                                     "gold", "neon", "holo",     "pattern", "velvet", "sunset"};
    const QStringList effects = {"sparkles", "stars",    "bubbles", "snow",  "embers", "fireflies",
                                 "hearts",   "confetti", "orbit",   "shine", "float",  "none"};
    const QStringList motions = {"float", "bounce", "pulse", "swing", "wobble", "spin"};
    QList<QJsonObject> types;
    for (int i = 0; i < count; ++i) {
        QJsonObject type = giftType(ids.at(i % ids.size()), rarities.at(i % rarities.size()));
        type.insert("title", QString("Подарок %1").arg(i + 1));
        type.insert("price", 50 + 25 * (i % 40));
        type.remove("supply");
        if (i % 3 == 0) {
            type.insert("bg", backgrounds.at((i / 3) % backgrounds.size()));
            type.insert("fx", effects.at((i / 3) % effects.size()));
            type.insert("anim", motions.at(i % motions.size()));
        }
        if (i % 7 == 0) {
            type.insert("supply", 1000);
            type.insert("left", i % 70 == 0 ? 0 : 1000 - i);
        }
        types.append(type);
    }
    return types;
}

// Scrolls the page of `area` to its end and back in wheel-sized steps, the clock moved a frame each step;
// answers every step's time (scroll, layout and paint).
std::vector<double> scrollFrames(QScrollArea& area) {
    QScrollBar* bar = area.verticalScrollBar();
    std::vector<double> paints;
    const auto step = [&](int value) {
        AnimClock::instance().advanceForTests(kFrameMs, kFrameMs);
        QApplication::processEvents();
        QElapsedTimer timer;
        timer.start();
        bar->setValue(value);
        area.repaint();
        paints.push_back(timer.nsecsElapsed() / 1e6);
    };
    area.repaint();
    for (int v = 120; v < bar->maximum(); v += 120)
        step(v);
    step(bar->maximum());
    for (int v = bar->maximum() - 240; v > 0; v -= 240)
        step(v);
    step(0);
    return paints;
}

// A page that scrolls holding `content`, as a profile or a sheet shows it (with the app's scroll bar),
// shown and settled.
void showPage(QScrollArea& area, QWidget* content, const QMargins& margins) {
    styleScrollArea(&area);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(margins);
    column->addWidget(content);
    area.setWidgetResizable(true);
    area.setWidget(page);
    area.resize(440, 820);
    area.show();
    for (int i = 0; i < 100; ++i)
        QApplication::processEvents();
}

// Shows `content` on a page, scrolls it end to end and back, and reports its frames.
void scrollStage(bench::Report& report, const char* what, const char* sample, QWidget* content,
                 const QMargins& margins) {
    QScrollArea area;
    showPage(area, content, margins);
    const std::vector<double> frames = scrollFrames(area);
    std::printf("%s, %d px, %zu steps\n", what,
                area.verticalScrollBar()->maximum() + area.verticalScrollBar()->pageStep(), frames.size());
    report.samples(sample, frames, bench::Goal::worstUnder(8));
}

// The stage asked for by "--only <name>"; empty runs them all.
QString onlyStage(const QStringList& arguments) {
    const qsizetype at = arguments.indexOf(QStringLiteral("--only"));
    return at >= 0 ? arguments.value(at + 1) : QString();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    loadAppFonts();
    bench::Report report("gift_art_bench");
    const QString only = onlyStage(QApplication::arguments());
    const auto runs = [&only](const char* stage) { return only.isEmpty() || only == QLatin1String(stage); };
    AnimClock::instance().setManualForTests(true);

    if (runs("moving")) {
        movingStage(report);
        runScaled(report);
    }
    if (only == QLatin1String("moving-scaled")) scaledMovingStage(report);

    if (runs("wall"))
        scrollStage(report, "wall: 1000 gifts", "wall of 1000 gifts scrolled, frame",
                    new GiftWall(
                        ownedGifts(1000), [](const QJsonObject&) {}, false),
                    QMargins(12, 12, 12, 12));

    // The catalogue sheet's grid of three with every type the server lists.
    if (runs("catalogue"))
        scrollStage(report, "catalogue: 500 types", "catalogue of 500 types scrolled, frame",
                    new GiftShopGrid(catalogueTypes(500), [](const QJsonObject&) {}),
                    QMargins(16, 12, 16, 12));
    AnimClock::instance().setManualForTests(false);
    return report.exitCode();
}
